@chapter 5
@title A Night of Cots
@title.ru Ночь раскладушек
@player earth-light
@opponent dark-mind

[intro]
- The river breaks its banks the night you come back. The lower village goes under to the doorsteps.
= В ночь вашего возвращения река выходит из берегов. Нижнюю деревню заливает до порогов.
hestra: In, in, all of you. Boots by the fire, children upstairs. Nobody sleeps wet under my roof.
= Заходите, все заходите. Сапоги к огню, дети наверх. Под моей крышей мокрым никто не спит.
- Hestra keeps the inn at the crossroads and, since nobody else will, the village as well.
= Хестра держит трактир на перекрёстке, а заодно, раз больше некому, и всю деревню.
- Her common room is full to the walls: wet families, a goat, a grandfather asleep on a barrel, and in the best chair a well-dressed stranger.
= Общий зал забит до стен: промокшие семьи, коза, дед, уснувший на бочке, а в лучшем кресле — хорошо одетый незнакомец.
umbrel: Such a shame about the fields. Who would want them now, waterlogged and ruined? I would. At a fair price. Shall we say a tenth?
= Какая жалость с полями. Кому они теперь нужны, размокшие и погубленные? Мне нужны. По честной цене. Скажем, за десятую часть?
hestra: You'll say nothing to my guests tonight, Umbrel. Not a word. Or you'll say it to the Witness, in the yard.
= Сегодня ты моим гостям ничего не скажешь, Умбрел. Ни слова. А не то скажешь Свидетелю, во дворе.

[victory]
umbrel: How physical. I'll go. Deeds can wait until the water goes down. They always do.
= Как грубо. Я уйду. Купчие подождут, пока спадёт вода. Они всегда ждут.
hestra: Good riddance. Now then, Witness. Can you carry a cot? Then carry a cot.
= Скатертью дорога. А теперь вы, Свидетель. Носить раскладушки умеете? Вот и носите.
- By midnight there are cots in every room, on the landing and all along the bar, forty of them, and every one holds someone dry and asleep.
= К полуночи раскладушки стоят в каждой комнате, на лестнице и вдоль всей стойки — сорок штук, и на каждой кто-то спит, сухой.
hestra: My grandmother had a neighbour from the Low Meadows, you know. Used to bring us eels. I hadn't thought of her in twenty years.
= А у моей бабушки, знаете, была соседка с Нижних Лугов. Приносила нам угрей. Я двадцать лет о ней не вспоминала.

[defeat]
umbrel: Do think about my offer, all of you. The water certainly will.
= Подумайте над моим предложением, все. Вода-то точно подумает.
hestra: Get up. He's still in my good chair.
= Вставайте. Он всё ещё сидит в моём лучшем кресле.
