@chapter 12
@title The Forger's Hand
@title.ru Рука фальсификатора
@player fire-mind
@opponent dark-mind

[intro]
orrin-vey: I have compared the hands. Nineteen clerks, four judges, one dam-keeper. The Dry Year copy was written by none of them.
= Я сравнил почерки. Девятнадцать писцов, четыре судьи, один смотритель плотины. Копию Сухого года не писал ни один из них.
orrin-vey: The loops are in the Counting House style, but the pressure is wrong. Whoever wrote it was copying a hand, not using their own. A forger, in short. A good one. I am almost envious.
= Петли выведены в манере Счётного дома, но нажим не тот. Тот, кто писал, подражал чужой руке, а не писал своей. Короче говоря, фальсификатор. Хороший. Я почти завидую.
- Orrin lays out his proofs on a table at the back of the inn: loop by loop, stroke by stroke, a whole page copied out to show one man's habits.
= Оррин раскладывает доказательства на столе в глубине трактира: петля за петлёй, штрих за штрихом, целая страница переписана, чтобы показать привычки одного человека.
- Under the lamp, beside the forged page, lies a bill of sale for a waterlogged field, signed by Umbrel in the very same hand.
= Под лампой, рядом с поддельной страницей, лежит купчая на размокшее поле, подписанная Умбрелом — тем же самым почерком.
umbrel: You've been going through my post. How rude. Scholars used to be so much better behaved.
= Вы рылись в моей почте. Как невежливо. Раньше учёные вели себя куда приличнее.
orrin-vey: And forgers used to be so much better paid, I am told. Shall we?
= А фальсификаторам, говорят, раньше платили куда лучше. Приступим?

[victory]
umbrel: Very well. I wrote it. I write many things. I was paid to write that one, paid to keep the letters quiet, and paid, I confess, rather handsomely.
= Хорошо. Я её написал. Я много чего пишу. За эту мне заплатили, за молчание писем тоже, и, признаюсь, весьма щедро.
orrin-vey: Paid by whom?
= Кто платил?
umbrel: Oh, I never give names for free. But I'll tell you where the receipts are. Everything I write, I copy. Everything I copy, I keep. In the mirror vault under the Counting House.
= О, имён бесплатно я не называю. Но скажу, где расписки. Всё, что я пишу, я копирую. Всё, что копирую, храню. В зеркальном хранилище под Счётным домом.
orrin-vey: A forger with a filing system. Remarkable. Deplorable, but remarkable.
= Фальсификатор с картотекой. Поразительно. Прискорбно, но поразительно.

[defeat]
umbrel: Handwriting is such a personal thing. Do leave mine alone.
= Почерк — дело такое личное. Оставьте мой в покое.
orrin-vey: The evidence is sound. It was my footwork that wasn't. Again.
= Доказательства безупречны. Подвела только моя работа ног. Ещё раз.
