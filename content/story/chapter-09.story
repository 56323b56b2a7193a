@chapter 9
@title Taren's Seal
@title.ru Печать Тарена
@player water-light
@opponent water-earth

[intro]
- Liora, the lantern priestess, meets you on the dam road. Maro has sent her with a lantern from the shed, lit for the first time in twenty years.
= На дороге к плотине вас встречает Лиора, жрица фонарей. Её прислал Маро с фонарём из сарая — зажжённым впервые за двадцать лет.
liora: I will carry it to the keeper. Light is hardest on those who have stood in the dark on purpose.
= Я понесу его к смотрителю. Свет тяжелее всего тем, кто нарочно стоял в темноте.
- The keeper's house sits on the dam itself, with the sluice wheels turning under its floor.
= Дом смотрителя стоит прямо на плотине, и под его полом вращаются колёса шлюзов.
- Taren sits at his table with the great seal before him, a bronze wheel as big as a fist, as if he has been waiting years for someone to come and ask about it.
= Тарен сидит за столом, перед ним — большая печать, бронзовое колесо размером с кулак, будто он годами ждал, что кто-нибудь придёт и спросит о ней.
taren: Yes. It's mine. Anything sealed with it, I sealed. Put the lantern down, priestess. I know whose it is.
= Да. Моя. Всё, что скреплено ею, скрепил я. Поставь фонарь, жрица. Я знаю, чей он.
liora: Then tell the Witness why. And if you cannot tell it, show it.
= Тогда расскажи Свидетелю почему. А если не можешь рассказать — покажи.

[victory]
taren: Enough. I'll say it. A ruling came down from the ford in the Dry Year. Move the meadow water up, it said, or the upper valley starves by autumn.
= Хватит. Скажу. В Сухой год с брода пришло решение: перевести воду лугов наверх, иначе верхняя долина к осени умрёт с голоду.
taren: I moved it. The meadow families left for Keld. We told ourselves they would come back with the rain. The rain came back in three years. They never did.
= Я перевёл. Семьи с лугов ушли в Кельд. Мы говорили себе, что они вернутся вместе с дождём. Дождь вернулся через три года. Они — нет.
liora: Because no one told them they could.
= Потому что никто не сказал им, что можно.
taren: Take me to the ford, then. Let them judge the keeper of the dam.
= Ведите меня на брод. Пусть судят смотрителя плотины.

[defeat]
taren: Go home. The dam has kept worse secrets than mine.
= Ступайте по домам. Плотина хранила секреты и похуже моего.
liora: The lantern is still lit, and so are we. Again.
= Фонарь всё ещё горит. И мы тоже. Ещё раз.
