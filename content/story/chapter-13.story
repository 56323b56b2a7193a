@chapter 13
@title Originals
@title.ru Подлинники
@player light-mind
@opponent fire-dark

[intro]
vesper: I am Vesper. I make the copies. When Orrin told me that a copy of mine carried a forged page, I stopped sleeping.
= Я Веспер. Я делаю копии. Когда Оррин сказал мне, что в моей копии есть поддельная страница, я перестала спать.
vesper: Forged pages have originals. Families keep their own deeds. When the meadow families left, their deeds were taken from them at the toll fort, for safekeeping.
= У поддельных страниц есть подлинники. Семьи хранят свои грамоты сами. Когда семьи с лугов уходили, на заставе грамоты у них отобрали — на хранение.
- The old toll fort squats at the foot of Long Shadow Pass. Its gate has been shut for twenty years, and its garrison has been paid for every one of them.
= Старая застава приземисто сидит у подножия перевала Долгой Тени. Её ворота закрыты двадцать лет, и гарнизону платили за каждый из них.
- Inside the gatehouse, behind an iron grille, a strongbox stands on a table between two guttering torches, and a scarred captain sits on the strongbox.
= В надвратной башне, за железной решёткой, на столе между двух чадящих факелов стоит окованный сундук, а на сундуке сидит капитан со шрамами.
kael-dun: Kael Dun. I keep the gate. I keep the box. I keep my word, which is more than my paymaster does; he is three months late.
= Каэль Дун. Я стерегу ворота. Стерегу сундук. Держу слово, а это больше, чем делает мой наниматель: он задерживает плату на три месяца.
kael-dun: Still. Word's word. You want the box, you take it off me.
= И всё же слово есть слово. Хотите сундук — отберите его у меня.

[victory]
- The strongbox opens on forty-one folded deeds, brown at the edges, each sealed with its family's own mark. The originals.
= Сундук открывается: внутри сорок одна сложенная грамота, побуревшие по краям, каждая скреплена знаком своей семьи. Подлинники.
kael-dun: Take them. I was paid to hold a box, not to like it.
= Забирайте. Мне платили, чтобы я держал сундук, а не чтобы он мне нравился.
vesper: They match the old copy. Every field, every share. The Dry Year pages are false from end to end.
= Они совпадают со старой копией. Каждое поле, каждая доля. Страницы Сухого года лживы от начала до конца.
vesper: There is a proper way to do this, Witness. The copyist writes. The Witness stamps.
= Для этого есть порядок, Свидетель. Переписчик пишет. Свидетель ставит печать.
- You take the Witness's stamp from your belt and press it onto each forged page in turn, in red: VOID.
= Вы снимаете с пояса печать Свидетеля и ставите её на каждую поддельную страницу, одну за другой, красным: «НЕДЕЙСТВИТЕЛЬНО».

[defeat]
kael-dun: Box stays. Come back with something heavier than good intentions.
= Сундук остаётся. Возвращайтесь с чем-нибудь потяжелее добрых намерений.
vesper: Then we come back. I have already stopped sleeping; one more night will not matter.
= Значит, вернёмся. Я и так уже не сплю; ещё одна ночь ничего не изменит.
