@chapter 15
@title The Delegation
@title.ru Делегация
@player water-mind
@opponent air-light

[intro]
- Eleven days later a delegation waits at the foot of the high lake: the elders of the Low Meadow families, come over the water from Keld.
= Через одиннадцать дней у подножия высокого озера ждёт делегация: старейшины семей Нижних Лугов, пришедшие по воде из Кельда.
aubel: They will not set foot in Ostle on the strength of a letter. A letter sent them away. They want a word spoken aloud, by someone who will stand behind it.
= По одному письму они не ступят на землю Остла. Письмо их и выгнало. Им нужно слово, сказанное вслух тем, кто за него ответит.
maro: I'll stand behind it. I have dreamt about them for twenty years. It would be nice to meet them awake.
= Я отвечу. Они снились мне двадцать лет. Приятно будет познакомиться наяву.
- On the shingle by the water, under a grey sky, the elders sit on their bundles with folded hands, and their faces say they have been promised things before.
= На галечном берегу, под серым небом, старейшины сидят на своих узлах, сложив руки, и их лица говорят, что им и раньше многое обещали.
aubel: Then prove it, dreamer. I am their envoy, and I will not hand them to anyone who cannot hold his ground.
= Тогда докажи, сновидец. Я их посланник и не доверю их тому, кто не устоит на ногах.

[victory]
aubel: You held your ground. Very well. Elders?
= Устоял. Хорошо. Старейшины?
- One by one the elders rise, and the delegation of the Low Meadows crosses the border stone into Ostle, with Maro walking at its head holding up a lantern.
= Один за другим старейшины поднимаются, и делегация Нижних Лугов переходит межевой камень и вступает в Остл; впереди с фонарём идёт Маро.
maro: You're taller than in the dream. All of you. I'm so glad.
= Вы выше, чем во сне. Все вы. Я так рад.
aubel: Now for the hard part. They have come to ask for their land, and other people are living on it.
= Теперь самое трудное. Они пришли просить свою землю, а на ней живут другие.

[defeat]
aubel: Not today. Forgive me, elders: not today.
= Не сегодня. Простите, старейшины: не сегодня.
maro: Then I'll dream one more night. Again.
= Тогда посплю ещё одну ночь. Ещё раз.
