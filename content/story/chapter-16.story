@chapter 16
@title Ember Market
@title.ru Угольный рынок
@player fire-dark
@opponent earth-light

[intro]
- The Ember Market is held once a year, after dark, by the light of a hundred braziers, and this year it is louder than anyone can remember.
= Угольный рынок бывает раз в год, после заката, при свете сотни жаровен, и в этом году он шумнее, чем кто-либо помнит.
kael-dun: My paymaster has gone quiet, so I've hired myself out to the Witness. Cheap. I'm told the pay is in honesty.
= Мой наниматель затих, так что я нанялся к Свидетелю. Задёшево. Говорят, платят здесь честностью.
- Word has gone round that the meadow families are back. Not everyone is pleased.
= Слух о том, что семьи с лугов вернулись, обошёл всех. Обрадовались не все.
- Between the braziers the market has split in two: the lower village stalls on one side, the delegation's blankets on the other, and between them a strip of trampled ground that nobody crosses.
= Между жаровнями рынок раскололся надвое: с одной стороны лотки нижней деревни, с другой — одеяла делегации, а между ними полоса вытоптанной земли, которую никто не пересекает.
hestra: My people have grazed those meadows for twenty years. Nobody told us whose they were. And now we're thieves?
= Мои люди двадцать лет пасли скот на этих лугах. Никто не сказал нам, чьи они. А теперь мы воры?
kael-dun: Nobody's calling you a thief, innkeeper. But somebody has to cross that ground first. Might as well be us.
= Никто не зовёт тебя воровкой, трактирщица. Но кому-то придётся первым перейти эту полосу. Почему бы не нам.

[victory]
hestra: All right. All right. I'm not angry at them. I'm angry I never asked.
= Ладно. Ладно. Я злюсь не на них. Я злюсь, что так ни разу и не спросила.
- Hestra carries a pot of stew across the bare ground and sets it down on a delegation blanket. After a moment someone hands her a bowl.
= Хестра переносит через голую полосу котелок похлёбки и ставит его на одеяло делегации. Через мгновение кто-то протягивает ей миску.
kael-dun: That's how you hold a line. You walk over it with soup.
= Вот так держат рубеж. Переходят его с супом.
- By midnight the market is one market again, though everyone knows the question of the land is only waiting for daylight.
= К полуночи рынок снова один, хотя все понимают: вопрос о земле просто ждёт рассвета.

[defeat]
hestra: Go and guard somebody else, mercenary.
= Иди охраняй кого-нибудь другого, наёмник.
kael-dun: Can't. I'm booked. Again, Witness.
= Не могу. Я занят. Ещё раз, Свидетель.
