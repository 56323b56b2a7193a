@chapter 23
@title The Opening of the Road
@title.ru Открытие дороги
@player water-earth
@opponent fire-mind

[intro]
- Snow comes early to the pass, and with it the last question: when the rest of the meadow families should come home, and how.
= Снег на перевал приходит рано, а с ним — последний вопрос: когда и как вернуться домой остальным семьям с лугов.
aubel: There are three hundred of them in Keld now. Children who have never seen Ostle. Grandparents who may not see another spring.
= Сейчас их в Кельде триста. Дети, которые никогда не видели Остла. Старики, которые могут не дождаться следующей весны.
taren: The grandparents come first, at the first thaw, a small party that I lead myself. I owe them that road.
= Старики идут первыми, с первой оттепелью, небольшим отрядом, и поведу его я сам. Я задолжал им эту дорогу.
- In the common room of Hestra's inn a map of the pass is spread across two tables, weighted down with mugs, and every chair in the valley seems to be drawn up around it.
= В общем зале трактира Хестры карта перевала расстелена на двух столах и придавлена кружками, а вокруг, кажется, собрались все стулья долины.
orrin-vey: With respect, the thaw road is the most dangerous road in the records. Nineteen avalanches in sixty years, all in the first month. I have a table.
= При всём уважении, дорога в оттепель — самая опасная дорога за всю историю записей. Девятнадцать лавин за шестьдесят лет, и все в первый месяц. У меня есть таблица.
orrin-vey: If both valleys wait until the road is sound and travel together, in one caravan, we lose a season and lose no one. Or so the figures say.
= Если обе долины дождутся, пока дорога окрепнет, и пойдут вместе, одним караваном, мы потеряем сезон, но никого не потеряем. Во всяком случае, так говорят цифры.
taren: Then let the circle say.
= Тогда пусть скажет круг.

[victory]
orrin-vey: Conceded, on points. But not on the argument. The argument remains open.
= Уступаю по очкам. Но не в споре. Спор остаётся открытым.
taren: The circle says I can fight. It doesn't say who's right. That one is yours, Witness.
= Круг говорит, что драться я умею. Но не говорит, кто прав. Это решать вам, Свидетель.
- Every face around the map turns to you. Early and few, or later and all together.
= Все лица вокруг карты обращаются к вам. Рано и немногие — или позже, но все вместе.

[defeat]
orrin-vey: The figures stand. I take no pleasure in it. Well, a little.
= Цифры остаются в силе. Мне это не доставляет удовольствия. Ну, разве что небольшое.
taren: Again. I'm not done arguing.
= Ещё раз. Я ещё не закончил спорить.

@decision opening-schedule
@flag opening_schedule

@option early_small
@label Open early with a small party
@label.ru Открыть дорогу рано, небольшим отрядом
@consequence A handful of travellers, the oldest first, set out at the first thaw.
@consequence.ru Горстка путников, самые старые впереди, выходит с первой оттепелью.
[outcome]
- At the first thaw Taren leads eleven grandparents over the pass on mules, roped together and singing to keep their courage up.
= С первой оттепелью Тарен ведёт через перевал одиннадцать стариков на мулах, связанных одной верёвкой; чтобы не падать духом, они поют.
taren: Every one of them home. Every one. I counted them twice.
= Все до единого дома. Все. Я дважды пересчитал.
orrin-vey: No avalanche. I shall have to add a column to my table. A column for luck.
= Ни одной лавины. Придётся добавить в таблицу столбец. Столбец для удачи.

@option later_joint
@label Wait and travel together
@label.ru Подождать и идти вместе
@consequence The road opens later, to one long caravan of both valleys.
@consequence.ru Дорога открывается позже — для одного длинного каравана обеих долин.
[outcome]
- In high summer, when the road is dry and sound, a single caravan comes down the pass, Keld folk and Ostle folk together, so long that its tail is still in the clouds when its head reaches the ford.
= В разгар лета, когда дорога сухая и крепкая, с перевала спускается единый караван — люди Кельда и люди Остла вместе, такой длинный, что его хвост ещё в облаках, когда голова уже у брода.
aubel: Two valleys on one road. I have waited my whole life to see it.
= Две долины на одной дороге. Я всю жизнь ждал, чтобы это увидеть.
orrin-vey: Not a single loss. The figures were right. I shall try very hard not to mention it.
= Ни одной потери. Цифры были правы. Я очень постараюсь об этом не упоминать.
