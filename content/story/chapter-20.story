@chapter 20
@title Names and Wheels
@title.ru Имена и колёса
@player earth-dark
@opponent air-mind

[intro]
- After the admission, the work. There is always more of it than anyone expects.
= После признания — работа. Её всегда больше, чем ожидаешь.
vesper: The ledger must be mended. Forty-one families written back in, with their fields, their water and their dead. It will take a copyist three weeks.
= Реестр нужно исправить. Сорок одну семью вписать обратно — с полями, водой и умершими. У переписчика на это уйдёт три недели.
brask: And the far farms have no carts. Every axle rotted in twenty years. You can't plough a field you can't reach. My forge can fix that in three weeks too.
= А у дальних хуторов нет телег. За двадцать лет все оси сгнили. Не вспашешь поле, до которого не добраться. Моя кузня управится за те же три недели.
ilsa-fen: And the quarry has one forge, and the Counting House has one copyist, and everybody wants theirs done first!
= А у каменоломни одна кузня, у Счётного дома один переписчик, и каждый хочет, чтобы его дело было первым!
- In the yard of the Counting House the two causes wait side by side: the open ledger on a trestle, and a row of broken carts with their wheels off.
= Во дворе Счётного дома бок о бок ждут два дела: раскрытый реестр на козлах и ряд сломанных телег со снятыми колёсами.
brask: We settle it the way we settle everything in this valley. Come on, apprentice.
= Решим, как всё в этой долине решают. Давай, ученица.

[victory]
ilsa-fen: Ow. All right. It's not really ours to say anyway.
= Ай. Ладно. Всё равно решать не нам.
brask: Right. The Witness says. Names or wheels.
= Верно. Решает Свидетель. Имена или колёса.
- The meadow elders stand in the yard, and for once they do not look at the ledger or at the carts. They look at you.
= Старейшины лугов стоят во дворе и на этот раз не смотрят ни на реестр, ни на телеги. Они смотрят на вас.

[defeat]
ilsa-fen: Ha! Brains beat axles! Wait, that's not what we were arguing about.
= Ха! Мозги сильнее осей! Стоп, мы же не об этом спорили.
brask: Again. I won't lose to a girl with a ruler twice.
= Ещё раз. Второй раз девчонке с линейкой я не проиграю.

@decision restitution-priority
@flag restitution_priority

@option restore_names
@label Restore the names first
@label.ru Сначала вернуть имена
@consequence The lost families are written back into the ledger before anything else.
@consequence.ru Пропавшие семьи вписывают обратно в реестр прежде всего остального.
[outcome]
- For three weeks Vesper writes and the elders read over her shoulder, and one by one the forty-one names go back into the ledger while their grandchildren cut them again into the memorial stone.
= Три недели Веспер пишет, а старейшины читают через её плечо, и одно за другим сорок одно имя возвращается в реестр, пока их внуки заново высекают их на памятном камне.
vesper: Every name is in its place. On paper, the meadows are home again.
= Каждое имя на своём месте. На бумаге луга снова стали домом.
brask: Paper's a start. Carts after. My hammers can wait a month.
= Бумага — это начало. Телеги потом. Мои молоты подождут месяц.

@option repair_transport
@label Repair the carts first
@label.ru Сначала починить телеги
@consequence Wheels and axles come first, so help reaches the far farms sooner.
@consequence.ru Сначала колёса и оси — так помощь скорее доберётся до дальних хуторов.
[outcome]
- For three weeks the quarry forge rings day and night, and the meadow families roll out of the yard on new wheels, with ploughs and seed sacks piled high.
= Три недели кузня каменоломни звенит днём и ночью, и семьи с лугов выезжают со двора на новых колёсах, с плугами и горами мешков с семенами.
brask: Seed in the ground before the frost. Try doing that with a pen.
= Семена в земле ещё до заморозков. Попробуйте-ка так пером.
vesper: The names will wait for me. They have waited twenty years; one season more is a kindness if the fields are sown.
= Имена меня подождут. Они ждали двадцать лет; ещё один сезон — это милосердие, если поля засеяны.
