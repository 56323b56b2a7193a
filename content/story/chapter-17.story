@chapter 17
@title The Blind Cartographer
@title.ru Слепой картограф
@player air-light
@opponent earth-mind

[intro]
ilsa-fen: My master wants to see you. Well. Not see. You know what I mean.
= Мой учитель хочет вас видеть. Ну, не видеть. Вы поняли.
- Old Master Oswy has been blind for thirty years and has drawn every map of Ostle in that time, with his fingers on raised string and Ilsa reading the stones to him.
= Старый мастер Осви слеп уже тридцать лет и за это время начертил все карты Остла — пальцами по натянутой нити, пока Ильса читает ему камни.
grendt: I have done the sums. There is not enough water for both the upper farms and the meadows. I am sorry. Numbers are not cruel. They are merely numbers.
= Я всё посчитал. Воды не хватит и верхним хуторам, и лугам. Мне жаль. Числа не жестоки. Они просто числа.
- In the map room, under a hanging web of strings and pins, a table holds the whole valley in clay, and the blind man's hands move over it like someone reading a face.
= В картографической, под сетью натянутых нитей и булавок, на столе лежит вся долина, вылепленная из глины, и руки слепого движутся по ней, как по лицу, которое читают.
aubel: Master Oswy says the sums are right and the map is wrong. Grendt says the map cannot be wrong if the sums are right. We are going in circles.
= Мастер Осви говорит, что суммы верны, а карта — нет. Грендт говорит, что карта не может быть неверной, если верны суммы. Мы ходим по кругу.
grendt: Then let us go in the proper circle. Rule twelve: disputes of measure are settled outside.
= Тогда пойдёмте в настоящий круг. Правило двенадцатое: споры о мерах решаются во дворе.

[victory]
grendt: Very well. I will look at the map again. Not at the sums. The sums are fine.
= Хорошо. Я ещё раз взгляну на карту. Не на суммы. Суммы в порядке.
- The blind master's fingers find it in a moment: the old drainage channel under the meadows, filled in during the Dry Year and left off every map since.
= Пальцы слепого мастера находят это за мгновение: старый дренажный канал под лугами, засыпанный в Сухой год и с тех пор не отмеченный ни на одной карте.
ilsa-fen: Open the channel and the meadows stop being a marsh. That's twice the land. There's enough for everyone, Grendt. Add it up!
= Откроем канал — и луга перестанут быть болотом. Земли станет вдвое больше. Хватит на всех, Грендт. Сложите!
grendt: I have added it. It is... enough. Rule thirteen: I was wrong, once.
= Я сложил. Этого... хватает. Правило тринадцатое: однажды я ошибся.

[defeat]
grendt: The sums stand. I am sorry. I truly am.
= Суммы остаются в силе. Мне жаль. Правда жаль.
aubel: His sums, perhaps. Not his map. Again, Witness.
= Его суммы — возможно. Но не его карта. Ещё раз, Свидетель.
