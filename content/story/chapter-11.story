@chapter 11
@title The Quiet Quarry
@title.ru Тихая каменоломня
@player air-mind
@opponent earth-dark

[intro]
ilsa-fen: The maps are wrong! Not a little wrong: wrong wrong. The boundary stones in the old copy don't sit where the new map puts them, and stones don't walk!
= Карты неправильные! Не чуть-чуть, а совсем неправильные. Межевые камни из старой копии стоят не там, где их рисует новая карта, а камни сами не ходят!
- Ilsa Fen is the blind cartographer's apprentice: sixteen, certain of everything, ink up both sleeves.
= Ильса Фен — ученица слепого картографа: шестнадцать лет, во всём уверена, рукава в чернилах по локоть.
ilsa-fen: Unless somebody carried them. And there's only one place in Ostle with carts strong enough to carry boundary stones.
= Разве что их кто-то перенёс. А в Остле только в одном месте есть телеги, которым под силу межевые камни.
- The quarry is silent. No hammers, no carts, only a wall of pale stone and a ramp going down into an old cut that nobody works any more.
= В каменоломне тихо. Ни молотов, ни телег — лишь стена светлого камня и спуск в старую выработку, где давно никто не работает.
brask: Witness. Again. You've got a nose for trouble and a fist for more of it.
= Свидетель. Опять. У вас нюх на неприятности и кулак на добавку.
ilsa-fen: We want to look in the old cut.
= Мы хотим заглянуть в старую выработку.
brask: Everybody wants something. Go on, then. But the way down goes through me.
= Все чего-то хотят. Ну давайте. Только вниз — через меня.

[victory]
brask: My father did it. There. I've said it. Dry Year, paid by the cartload, forty-one stones moved in one night.
= Это мой отец. Вот. Сказал. Сухой год, плата за каждую телегу, сорок один камень перенесли за одну ночь.
- At the bottom of the old cut the boundary stones stand in rows like a silent congregation, each carved with a family's mark.
= На дне старой выработки межевые камни стоят рядами, как безмолвные прихожане, и на каждом вырезан знак семьи.
ilsa-fen: They're all here. Every single one. We can put them back. We can put every one of them back exactly!
= Они все здесь. Все до единого. Мы можем вернуть их на места. Каждый — точно туда же!
brask: My carts will do it. He'd have wanted... no. He wouldn't. I do.
= Мои телеги это сделают. Он бы хотел... нет. Не хотел бы. Хочу я.

[defeat]
brask: Up the ramp with you. Quarry's closed.
= Наверх, по спуску. Каменоломня закрыта.
ilsa-fen: He's hiding something down there. Stones, probably. Obviously stones. Again!
= Он что-то там прячет. Камни, наверное. Конечно, камни. Ещё раз!
