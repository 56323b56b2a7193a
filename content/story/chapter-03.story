@chapter 3
@title The Drowned Archive
@title.ru Затопленный архив
@player water-dark
@opponent fire-mind

[intro]
- Selwe's ferry noses into the dark under the old river wall.
= Паром Сельве носом входит в темноту под старой речной стеной.
enmalar: Mind the third stair. It has been under water since they raised the dam. So have I, in a manner of speaking.
= Осторожнее с третьей ступенью. Она под водой с тех пор, как подняли плотину. Как и я — в некотором смысле.
- Enmalar has kept the drowned archive for thirty years. She speaks softly, as if the shelves were asleep.
= Энмалар хранит затопленный архив тридцать лет. Говорит она тихо, будто полки спят.
- Lamplight finds rows of shelves standing knee-deep in water, and on the highest one, wrapped in oilcloth, the copy before the last.
= Свет лампы выхватывает ряды полок, стоящих по колено в воде, а на самой верхней, в промасленной ткани, — предпоследнюю копию.
orrin-vey: Ah, the Witness. Splendid. I was just about to take that volume to the Counting House, where it will be dry, catalogued and, crucially, cross-referenced.
= А, Свидетель. Превосходно. Я как раз собирался отнести этот том в Счётный дом: там сухо, там его опишут и, что особенно важно, снабдят перекрёстными ссылками.
enmalar: He has a letter with a seal. I have a key. Let the circle say which matters more.
= У него письмо с печатью. У меня ключ. Пусть круг скажет, что важнее.

[victory]
orrin-vey: Hm. A well-argued position, physically speaking. Very well, the volume stays. I shall want footnotes.
= Хм. Позиция аргументирована — физически говоря. Что ж, том остаётся. Но я потребую сносок.
- You read the old copy by lamplight while the river ticks against the stones. The forty-one families are all there, with their fields and their water.
= Вы читаете старую копию при лампе, а река постукивает о камни. Все сорок одна семья на месте, со своими полями и своей водой.
enmalar: Their shares did not dry up in the Dry Year. Someone moved them. Uphill.
= Их доли не пересохли в Сухой год. Их кто-то перенёс. Вверх по склону.
orrin-vey: Moved? By whose hand? I would very much like to see that hand.
= Перенёс? Чьей рукой? Я бы очень хотел взглянуть на эту руку.

[defeat]
orrin-vey: There. Decided. It will be perfectly safe with me.
= Вот и решено. У меня он будет в полной безопасности.
enmalar: Nothing that leaves this room is ever perfectly safe. Try him again.
= То, что покидает эту комнату, никогда не бывает в полной безопасности. Попробуйте ещё раз.
