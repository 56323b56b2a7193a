@chapter 10
@title Judgement at the Ford
@title.ru Суд у брода
@player earth-light
@opponent water-earth

[intro]
- The court of the ford meets where it always has: on the flat stones in the middle of the river, so that no one stands on either bank.
= Суд брода собирается там, где и всегда: на плоских камнях посреди реки, чтобы никто не стоял ни на одном берегу.
solenne: The keeper of the dam has confessed to moving forty-one shares of water. The court will hear who is owed.
= Смотритель плотины признался, что перевёл сорок одну долю воды. Суд выслушает, кому и что причитается.
- Judge Solenne does not look at Taren, and Taren does not look at her.
= Судья Соленна не смотрит на Тарена, а Тарен не смотрит на неё.
- The whole valley has come down to the ford, the upper farms on one bank and the lower village on the other, with the river loud between them.
= К броду спустилась вся долина: верхние хутора на одном берегу, нижняя деревня — на другом, и между ними шумит река.
hestra: I'll speak for the lower village. We don't want him hanged. We want our neighbours back. But he'll prove he means it, in the circle, in front of everyone.
= Я буду говорить за нижнюю деревню. Вешать его мы не хотим. Мы хотим вернуть соседей. Но пусть докажет, что говорит всерьёз, — в круге, при всех.
taren: Fair. Come on, then, innkeeper. I won't hold back.
= Справедливо. Давай, трактирщица. Поддаваться не буду.

[victory]
taren: That's it. I'm done. Whatever the court wants.
= Всё. С меня хватит. Пусть суд решает.
solenne: The court asks the Witness. You found the page; you have read the books. Say what is to become of him.
= Суд спрашивает Свидетеля. Вы нашли лист; вы читали книги. Скажите, что с ним будет.
hestra: Quietly and quickly, or loudly and properly. Both have their price, Witness.
= Тихо и быстро или громко и как положено. У обоих путей своя цена, Свидетель.
- Taren stands very still in the middle of the river, waiting.
= Тарен неподвижно стоит посреди реки и ждёт.

[defeat]
taren: Nobody's convinced. Not even me.
= Никто не убеждён. Даже я.
hestra: Then we go again. The river isn't going anywhere.
= Значит, ещё раз. Река никуда не денется.

@decision taren-disposition
@flag taren_disposition

@option supervised_restitution
@label Let Taren make amends under watch
@label.ru Пусть Тарен всё возместит под надзором
@consequence Taren returns what was taken while the wardens look on, and the quarrel ends quietly.
@consequence.ru Тарен возвращает взятое на глазах у стражей, и ссора затихает без шума.
[outcome]
- Taren keeps his keys, but two wardens walk beside him wherever he goes, and every turn of the sluice wheels is written down.
= Ключи остаются у Тарена, но куда бы он ни шёл, рядом идут двое стражей, а каждый поворот колёс шлюза записывается.
taren: The meadow water goes back down, a share a week. I'll turn the wheels myself. With company, it seems.
= Вода лугов возвращается вниз, по доле в неделю. Колёса я буду крутить сам. Под присмотром, как видно.
solenne: Good. The valley has had enough noise. Let us mend it quietly.
= Хорошо. Долина наслушалась шума. Давайте чинить тихо.

@option full_hearing
@label Call a full hearing at the ford
@label.ru Созвать полное слушание у брода
@consequence Every voice is heard; it takes longer, and nothing stays hidden.
@consequence.ru Выслушают каждый голос; это дольше, зато ничего не останется скрытым.
[outcome]
- The hearing takes nine days. Farmers, carters, people who were children in the Dry Year: each stands on the stones and says what they remember.
= Слушание длится девять дней. Земледельцы, возчики, те, кто в Сухой год были детьми, — каждый встаёт на камни и говорит, что помнит.
grendt: Everything said is written down. I have used four bottles of ink. It is the happiest I have been in years.
= Всё сказанное записано. Я извёл четыре бутылки чернил. Давно я не был так счастлив.
aubel: Nine days, and one voice is still missing: whoever wrote the ruling that went to the dam.
= Девять дней, а одного голоса всё ещё не хватает: того, кто написал решение, отправленное на плотину.
