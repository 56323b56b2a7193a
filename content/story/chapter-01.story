@chapter 1
@title The Witness Wakes
@title.ru Свидетель просыпается
@player fire-earth
@opponent water-air

[intro]
an-kul: Up. The bell has rung three times, and it rings three times for one thing only.
= Вставайте. Колокол ударил трижды, а трижды он бьёт только по одному поводу.
- An-Kul, smith of the archive gates, stands in the doorway with soot on his hands and a grief he will not show.
= Ан-Кул, кузнец архивных ворот, стоит в дверях: руки в саже, а горе своё он показывать не станет.
an-kul: She named you with her last breath. Witness. I heard it, so it is witnessed. Get your boots.
= Она назвала вас на последнем вздохе. Свидетель. Я это слышал — значит, засвидетельствовано. Обувайтесь.
- Down at the archive landing the river runs black and high, and a ferry waits at the steps with its lantern swinging.
= Внизу, у архивной пристани, река поднялась и почернела; у ступеней ждёт паром, и фонарь на нём раскачивается.
selwe: So this is the new Witness. The water is up to the second step and rising, and you want me to row you to a drowned archive? Show me you can stand in a circle first.
= Значит, это и есть новый Свидетель. Вода уже на второй ступени и прибывает, а вы хотите, чтобы я везла вас к затопленному архиву? Сначала покажите, что умеете стоять в круге.
an-kul: In Ostle a claim is proved in the circle. Fire and stone. Use mine.
= В Остле правоту доказывают в круге. Огонь и камень. Берите мои.

[victory]
selwe: Fair enough. You hit like someone who means it. Get in, and keep your feet off my nets.
= Ладно, убедили. Бьёте так, будто всерьёз. Садитесь — и ноги с моих сетей.
- You show Selwe the page from the old Witness's hand. Forty-one names, and beside each the same three words: struck, Dry Year.
= Вы показываете Сельве лист из руки старой Свидетельницы. Сорок одно имя, и возле каждого три одинаковых слова: «вычеркнут, Сухой год».
selwe: Those are Low Meadow names. My mother ferried half of them over the river, and nobody ever saw them come back.
= Это имена с Нижних Лугов. Моя мать перевезла половину из них через реку, и больше их никто не видел.
an-kul: Then the copy is wrong. And a Witness signed it.
= Тогда копия лжёт. И Свидетель её подписал.

[defeat]
selwe: The river doesn't wait for people who fall over. Neither do I.
= Река не ждёт тех, кто падает. Я тоже.
an-kul: Again. She did not name you for your first try.
= Ещё раз. Она назвала вас не за первую попытку.
