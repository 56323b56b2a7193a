@chapter 19
@title What Was Admitted
@title.ru То, в чём призналась судья
@player water-dark
@opponent fire-light

[intro]
- The court of the ford at evening. Judge Solenne sits alone on the flat stones, her robe dark with river spray, waiting for you.
= Суд брода вечером. Судья Соленна одна сидит на плоских камнях, мантия её потемнела от речных брызг; она ждёт вас.
solenne: You have found my letter. I wrote it nineteen years ago and carried it down to the vault, and I never found the courage to send it.
= Вы нашли моё письмо. Я написала его девятнадцать лет назад, отнесла в хранилище и так и не нашла в себе смелости его отправить.
enmalar: She came to the drowned archive every year on the night of the Dry Year. She never said why. She only sat beside the old copy.
= Каждый год в ночь Сухого года она приходила в затопленный архив. Никогда не говорила зачем. Просто сидела рядом со старой копией.
solenne: The valley was starving. I chose which half would go hungry, and then I could not bear to say that I had chosen. So I made it a drought, and a death, and a forged page.
= Долина голодала. Я выбрала, какая половина останется без хлеба, а потом не смогла вынести признания, что это был мой выбор. И я превратила его в засуху, в смерть и в поддельную страницу.
solenne: I will admit it. All of it. But I am still the judge, and I will not be hurried off my stones by anyone who has not stood on them.
= Я признаю всё. Целиком. Но я всё ещё судья, и меня не сгонит с моих камней тот, кто на них не стоял.
enmalar: Then I will stand on them. I have sat with the drowned for thirty years. I am not afraid of a judge.
= Значит, встану я. Тридцать лет я сижу с утопленными. Судьи я не боюсь.
- On the bank the valley is already gathering for tomorrow: a long line of people with claims written on scraps of paper, the meadow elders at its head, waiting their turn by lantern light.
= На берегу уже собирается долина — к завтрашнему дню: длинная очередь людей с прошениями на клочках бумаги, первыми стоят старейшины лугов; все ждут своей очереди при свете фонарей.

[victory]
solenne: It is done. Here is the admission, written fair and signed. What is done with it now is not mine to say.
= Кончено. Вот признание, переписанное набело и подписанное. Что с ним делать дальше — решать не мне.
enmalar: Tonight the whole valley is on the bank. Read it now and no one can soften it. Or let witnesses sign it first, and no one can ever deny it.
= Сегодня вся долина на берегу. Прочтите его сейчас — и никто не успеет его смягчить. Или пусть сначала его подпишут свидетели — и никто никогда не сможет от него отречься.
- Solenne takes off the judge's chain and lays it on the stone beside the paper.
= Соленна снимает цепь судьи и кладёт её на камень рядом с бумагой.

[defeat]
solenne: Not yet. I am not ready, and neither are you.
= Ещё нет. Я не готова, и вы тоже.
enmalar: The drowned are patient. I am less so. Again.
= Утопленные терпеливы. Я — меньше. Ещё раз.

@decision admission-record
@flag admission_record

@option public_now
@label Read the admission aloud tonight
@label.ru Прочесть признание вслух сегодня же
@consequence The valley hears the truth before anyone can soften it.
@consequence.ru Долина услышит правду прежде, чем кто-нибудь успеет её смягчить.
[outcome]
- You climb onto the highest stone and read Solenne's admission aloud, every word of it, over the noise of the river, and the line on the bank falls silent.
= Вы поднимаетесь на самый высокий камень и читаете признание Соленны вслух, слово в слово, перекрывая шум реки, и очередь на берегу замолкает.
hestra: Well. Now we all know. That's worse, and it's better.
= Что ж. Теперь знаем все. Это хуже — и это лучше.
solenne: Thank you. It was heavier to carry than to hear.
= Спасибо. Нести это было тяжелее, чем услышать.

@option witnessed_first
@label Have it witnessed first
@label.ru Сначала заверить его у свидетелей
@consequence Three witnesses sign the record before it is read; slower, but no one can deny it.
@consequence.ru Трое свидетелей подписывают запись, прежде чем её прочтут; это дольше, но отречься от неё никто не сможет.
[outcome]
- Enmalar, Vesper and Grendt sign beneath Solenne's name one after another by lantern light, and only then, at noon the next day, is the admission read.
= Энмалар, Веспер и Грендт один за другим ставят подписи под именем Соленны при свете фонаря, и лишь тогда, на следующий день в полдень, признание зачитывают.
vesper: Three hands, three inks. No one will ever say this page was forged.
= Три руки, три чернил. Никто никогда не скажет, что эта страница подделана.
solenne: Slower. Surer. Once I would have called that cowardice. Today it is only care.
= Медленнее. Надёжнее. Когда-то я назвала бы это трусостью. Сегодня это просто осторожность.
