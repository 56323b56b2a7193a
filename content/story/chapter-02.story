@chapter 2
@title Ash on the Ledger
@title.ru Пепел на Реестре
@player fire-earth
@opponent earth-dark

[intro]
- By morning the whole square smells of smoke.
= К утру дымом пахнет вся площадь.
an-kul: The public copy. The one on the chain by the well. Someone burned it in the night.
= Общая копия. Та, что на цепи у колодца. Кто-то сжёг её ночью.
- Half the valley stands around the ashes, and every eye turns to the quarry boss, who is black to the elbows.
= Полдолины стоит вокруг пепла, и все смотрят на хозяина каменоломни: он в саже по локти.
- Flakes of ledger paper drift over the cobbles like grey snow, and the iron chain still hangs from the well post, holding nothing.
= Хлопья бумаги из Реестра кружат над мостовой, как серый снег, а железная цепь всё так же свисает со столба у колодца — пустая.
brask: I put it out. That's what I did. Anyone says different can say it in the circle.
= Я его тушил. Вот что я делал. Кто скажет иначе — пусть скажет в круге.
an-kul: Then we will.
= Значит, скажем.

[victory]
brask: Fine. Fine! I didn't burn it. I saw who did. Thin fellow, cloak like a crow, gone over the roofs.
= Ладно. Ладно! Не жёг я его. Я видел, кто жёг. Тощий, плащ как вороньи крылья, ушёл по крышам.
brask: And here's the odd bit. Before he lit it, he cut pages out. Neat, with a knife. Why burn what you've already stolen?
= А вот что странно. Прежде чем поджечь, он вырезал листы. Аккуратно, ножом. Зачем жечь то, что уже украл?
- You know why. To make the gap look like fire damage. The missing pages would have matched the one in your pocket.
= Вы знаете зачем. Чтобы дыра сошла за следы огня. Вырезанные листы совпали бы с тем, что лежит у вас в кармане.
an-kul: There is an older copy. Under the river. If the water has not had it.
= Есть копия постарше. Под рекой. Если вода её ещё не забрала.

[defeat]
brask: Told you. Now get out of my light.
= Я же говорил. А теперь не загораживайте мне свет.
- The crowd begins to drift away, and the ash drifts with it.
= Толпа начинает расходиться, а вместе с ней разлетается и пепел.
