@chapter 18
@title The Mirror Vault
@title.ru Зеркальное хранилище
@player dark-mind
@opponent light-mind

[intro]
umbrel: A bargain, Witness. I take you to the receipts, and you remember that I helped. Witnesses are so good at remembering.
= Сделка, Свидетель. Я веду вас к распискам, а вы запоминаете, что я помог. Свидетели ведь так хорошо запоминают.
- The mirror vault lies under the Counting House, at the bottom of a stair that Grendt swears is in no plan of the building.
= Зеркальное хранилище находится под Счётным домом, в конце лестницы, которой, как клянётся Грендт, нет ни на одном плане здания.
vesper: This is my vault. The copyist's vault. I have the only key. Or so I believed.
= Это моё хранилище. Хранилище переписчика. Ключ только у меня. Во всяком случае, я так думала.
- The vault is a long room lined with mirrors, so that every shelf of copies repeats into the distance, and a candle burns in every reflection.
= Хранилище — длинный зал, обшитый зеркалами, так что каждая полка с копиями повторяется до бесконечности, и в каждом отражении горит свеча.
vesper: No forger walks into my vault. That is the oldest rule of the copies.
= Ни один фальсификатор не войдёт в моё хранилище. Это самое древнее правило копий.
umbrel: Then the Witness walks in, with my schools. Will you bar the Witness too?
= Тогда войдёт Свидетель, с моими школами. Вы и Свидетелю преградите путь?

[victory]
vesper: Go on. Go on, then. I want to see it as much as you do. More.
= Идите. Идите же. Я хочу увидеть это не меньше вашего. Больше.
- Behind the third mirror, in a cedar box, lie Umbrel's receipts: twenty years of payments, each one signed with the same initial.
= За третьим зеркалом, в кедровом ларце, лежат расписки Умбрела: двадцать лет выплат, и под каждой одна и та же буква.
- Under the receipts is a folded letter in a careful, upright hand, never sent: I ordered the meadow water moved. I knew the families would not return. I let the valley believe they had died. It was easier than the truth. S.
= А под расписками — сложенное письмо, написанное аккуратным прямым почерком и так и не отправленное: «Я приказала перевести воду лугов. Я знала, что семьи не вернутся. Я позволила долине поверить, что они умерли. Так было легче, чем правда. С.»
umbrel: I told you I never give names for free. That one I'm giving you.
= Я же говорил, что имён бесплатно не называю. Это — дарю.
vesper: S. There is one judge at the ford. There has been one for twenty years.
= «С.». На броде один судья. И уже двадцать лет — одна и та же.

[defeat]
vesper: Out. All of you. I will decide who reads my mirrors.
= Вон. Все. Я сама решу, кто будет читать мои зеркала.
umbrel: She'll let us in eventually. Guilt always opens doors. Again.
= Рано или поздно она нас впустит. Вина всегда открывает двери. Ещё раз.
