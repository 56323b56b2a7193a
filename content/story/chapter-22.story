@chapter 22
@title Long Shadow Pass
@title.ru Перевал Долгой Тени
@player fire-earth
@opponent fire-dark

[intro]
an-kul: The gate of the toll fort is iron. I made it, forty years ago. I can unmake it.
= Ворота заставы железные. Я их ковал сорок лет назад. Смогу и расковать.
- An-Kul has come up from the archive forge with a cart of tools and a face like a shut door. He has not spoken of the old Witness since the night of the bell.
= Ан-Кул поднялся из архивной кузни с телегой инструментов и лицом, похожим на запертую дверь. С ночи колокола он ни разу не заговорил о старой Свидетельнице.
kael-dun: My company still holds that fort. Twelve of them, unpaid and stubborn. They'll only stand down if their captain loses, fair and square, in front of them.
= Моя рота всё ещё держит заставу. Двенадцать человек, без жалования и упрямые. Они сложат оружие, только если их капитан проиграет — честно, у них на глазах.
- Above the fort, Long Shadow Pass climbs into the clouds: a road of switchbacks buried under twenty winters of rockfall, with the mountain's shadow lying across it even at noon.
= Над заставой перевал Долгой Тени уходит в облака: дорога серпантином, погребённая под камнепадами двадцати зим, и тень горы лежит на ней даже в полдень.
kael-dun: So, smith. You and the Witness against me. Don't go easy; my lads will know.
= Итак, кузнец. Вы со Свидетелем против меня. Не поддавайтесь — ребята заметят.
an-kul: I never go easy.
= Я никогда не поддаюсь.

[victory]
kael-dun: Company! Stand down. Open the gate. And somebody find a shovel.
= Рота! Отбой. Открыть ворота. И найдите кто-нибудь лопату.
- It takes a month of shovels, picks and An-Kul's hammer, and then one morning the road lies open all the way to the top of the pass.
= Месяц уходит на лопаты, кирки и молот Ан-Кула, и однажды утром дорога открыта до самой вершины перевала.
an-kul: She used to say the ledger was a road. Names going one way, water the other. I never understood her. I think I do now.
= Она говорила, что реестр — это дорога. Имена идут в одну сторону, вода — в другую. Я её так и не понимал. Кажется, теперь понимаю.
an-kul: You do her credit, Witness. I should have said so sooner.
= Вы делаете ей честь, Свидетель. Мне следовало сказать это раньше.

[defeat]
kael-dun: The gate stays shut. Sorry, smith. Company rules.
= Ворота остаются закрытыми. Прости, кузнец. Таков устав роты.
an-kul: Then we come back with a bigger hammer.
= Значит, вернёмся с молотом побольше.
