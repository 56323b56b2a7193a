@chapter 6
@title The Dam at Ostle
@title.ru Плотина Остла
@player water-earth
@opponent fire-air

[intro]
- The rain does not stop. By the third day the lake behind the dam is brim-full and brown.
= Дождь не прекращается. На третий день озеро за плотиной полно до краёв и побурело.
pyra-sol: It's coming! The big one! I've been chasing storms for fifteen years and I have never seen the stormglass go this black!
= Идёт! Та самая! Пятнадцать лет гоняюсь за бурями, а стеклянка у меня ещё ни разу так не чернела!
taren: The dam has held for forty years. It will hold tonight. Go and shout somewhere else.
= Плотина стоит сорок лет. Простоит и эту ночь. Иди кричи в другом месте.
- From the crest of the dam you can see the whole valley at once: the swollen lake above, the old spillway gate rusted shut, and far below the Low Meadows, with the drowned archive beside them.
= С гребня плотины видна вся долина сразу: вздувшееся озеро наверху, ржавый затвор старого водосброса и далеко внизу — Нижние Луга, а рядом с ними затопленный архив.
pyra-sol: It won't hold, Taren! Open something or it opens itself! Witness, you tell him. Better yet, make him!
= Не выдержит, Тарен! Открой что-нибудь, или она откроется сама! Свидетель, скажите ему. А лучше заставьте!
taren: Take my stones, then, Witness, and show her what this dam is made of.
= Тогда возьмите мои камни, Свидетель, и покажите ей, из чего сделана эта плотина.

[victory]
pyra-sol: Ow. All right, it's strong. The dam is strong! But the storm is stronger, and it gets here before dawn.
= Ай. Ладно, она крепкая. Плотина крепкая! Но буря крепче, и она будет здесь до рассвета.
taren: She is right about the water. I have kept it high for twenty years. The shares upstream need it.
= Насчёт воды она права. Я двадцать лет держу её высоко. Долям наверху она нужна.
- Twenty years. The same twenty years. You look down at the meadows that nobody has farmed since.
= Двадцать лет. Те же самые двадцать лет. Вы смотрите вниз, на луга, которые с тех пор никто не пашет.
taren: Two ways, Witness. Open the spillway now and flood the empty meadows. Or wake the lower village, get every soul out, and let the water down through the main gates by morning. Your word.
= Есть два пути, Свидетель. Открыть водосброс сейчас и залить пустые луга. Или поднять нижнюю деревню, вывести всех до единого и к утру спустить воду через главные ворота. Решать вам.

[defeat]
pyra-sol: Ha! Taren, look at the glass. Look at it!
= Ха! Тарен, посмотри на стекло. Посмотри на него!
taren: I see it. Again, Witness. We have until dawn.
= Вижу. Ещё раз, Свидетель. У нас время до рассвета.

@decision flow-plan
@flag flow_plan

@option spillway
@label Open the spillway
@label.ru Открыть водосброс
@consequence The empty meadows flood, but the dam holds and the archive's upper shelves stay dry.
@consequence.ru Пустые луга уходят под воду, но плотина выдерживает, и верхние полки архива остаются сухими.
[outcome]
- Taren and Pyra Sol haul on the wheel together until the old spillway gate screams open and a white wall of water pours out over the meadows.
= Тарен и Пира Соль вдвоём налегают на колесо, пока старый затвор водосброса с визгом не открывается и белая стена воды не обрушивается на луга.
pyra-sol: Look at it go! Oh, that's beautiful. Terrible, but beautiful!
= Смотрите, как пошла! Ох, красиво. Жутко, но красиво!
taren: The meadows will be mud till summer. Nobody lives there to complain. That was the point, once.
= Луга до лета будут грязью. Жаловаться там некому. Когда-то в этом и был весь смысл.

@option evacuated_release
@label Evacuate, then release
@label.ru Вывести людей, потом спустить воду
@consequence The lower village empties for one night; the water runs out through the gates, and nothing is lost but sleep.
@consequence.ru Нижняя деревня на одну ночь пустеет; вода уходит через ворота, и никто не теряет ничего, кроме сна.
[outcome]
- All night the lower village walks uphill by lantern light, carts and goats and Hestra at the front, and at dawn Taren opens the main gates and lets the lake down slowly.
= Всю ночь нижняя деревня поднимается в гору при свете фонарей — телеги, козы, впереди Хестра, — а на рассвете Тарен открывает главные ворота и медленно спускает озеро.
hestra: Nobody drowned, nobody's roof went. I'll give a night's sleep for that any day.
= Никто не утонул, ни одной крыши не снесло. За такое я ночь без сна отдам когда угодно.
taren: The water went where it used to go. Down to the meadows. I had forgotten the sound.
= Вода пошла туда, куда ходила раньше. Вниз, к лугам. Я и забыл, как это звучит.
