@chapter 21
@title The Handover
@title.ru Передача печати
@player air-dark
@opponent water-light

[intro]
- The water of the valley cannot stay in one pair of hands. Everyone agrees on that now, even Taren.
= Вода долины не может оставаться в одних руках. Теперь с этим согласны все, даже Тарен.
taren: A council of three. Upper farms, lower village, meadows. They keep the seal together, and the wheel turns when two of the three say so.
= Совет трёх. Верхние хутора, нижняя деревня, луга. Печать у них общая, и колесо повернётся, когда скажут двое из трёх.
corvane: And someone has to carry the seal from the dam to the ford. I'd like it to be me. Call it an apology with legs.
= И кто-то должен отнести печать с плотины на брод. Хотелось бы, чтобы это был я. Считайте это извинением на ногах.
- On the dam road at sunrise the keeper's bronze seal rests in an open box on Liora's lantern cart, and a crow sits on the rim, studying it with great interest.
= На дороге к плотине на рассвете бронзовая печать смотрителя лежит в открытом ларце на тележке Лиоры с фонарями, а на краю сидит ворона и с большим интересом её разглядывает.
liora: You burned the public ledger, Corvane. I don't doubt that you are sorry. I doubt that you are steady.
= Ты сжёг общий реестр, Корвейн. Я не сомневаюсь, что ты раскаиваешься. Я сомневаюсь, что ты надёжен.
corvane: Then test me, priestess. My birds and I would be honoured.
= Тогда испытай меня, жрица. Мои птицы и я почтём за честь.

[victory]
- At the ford, before the whole valley, Taren lays the seal in Corvane's hands, and Corvane lays it, very carefully, in the hands of the three councillors.
= На броде, перед всей долиной, Тарен кладёт печать в руки Корвейна, а Корвейн очень бережно передаёт её в руки трёх советников.
taren: Twenty years I carried it alone. It weighed more than it looks.
= Двадцать лет я нёс её один. Она весит больше, чем кажется.
liora: Steady as a heron. I was wrong about you, courier.
= Надёжен, как цапля. Я в тебе ошибалась, курьер.
corvane: Don't tell the crows. They'll want a raise.
= Только воронам не говори. Потребуют прибавки.

[defeat]
liora: Not yet, Corvane. The seal stays on my cart.
= Пока нет, Корвейн. Печать остаётся на моей тележке.
corvane: Fair. My hands were shaking anyway. Again, Witness.
= Справедливо. У меня всё равно руки дрожали. Ещё раз, Свидетель.
