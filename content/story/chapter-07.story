@chapter 7
@title Lanterns Upriver
@title.ru Фонари вверх по реке
@player fire-light
@opponent water-mind

[intro]
- When the water is down, you go upriver to the shrine where the valley keeps its lanterns for the dead.
= Когда вода спадает, вы идёте вверх по реке, к святилищу, где долина хранит фонари в память об умерших.
solenne: I will come with you. A judge of the ford should see what the Witness sees. It is a long walk; I will not talk much.
= Я пойду с вами. Судье брода следует видеть то, что видит Свидетель. Путь долгий; говорить много я не стану.
- She doesn't. Judge Solenne walks in silence for two days, and only once, at the bend where the Low Meadows come into sight, does she stop.
= И не говорит. Два дня судья Соленна идёт молча и лишь однажды, у излучины, откуда видны Нижние Луга, останавливается.
- At dusk the shrine steps are lined with paper lanterns, hundreds of them, each painted with a name, and at the top sits a man who seems to be asleep with his eyes open.
= В сумерках ступени святилища уставлены бумажными фонарями, их сотни, и на каждом написано имя, а наверху сидит человек, который будто спит с открытыми глазами.
maro: You're carrying a list. I can hear it rustle. The river told me you would come, in a dream about a heron with too many feathers.
= Вы несёте список. Я слышу, как он шуршит. Река сказала мне, что вы придёте, — во сне про цаплю, у которой слишком много перьев.
maro: Forty-one feathers. Wake me properly, Witness, and I'll show you the lanterns nobody lights.
= Сорок одно перо. Разбудите меня как следует, Свидетель, и я покажу вам фонари, которые никто не зажигает.

[victory]
maro: Ah. Awake. Cold. This way.
= А. Проснулся. Холодно. Сюда.
- Behind the shrine, in a shed, forty-one lanterns stand in a row, dusty and unlit. The names on them are the names on your page.
= За святилищем, в сарае, в ряд стоит сорок один фонарь — пыльные, незажжённые. Имена на них те же, что в вашем листе.
maro: Their families never came to light them. Someone told the shrine they had all died in the Dry Year. But a lantern knows. In the dream it never went out.
= Их родные так и не пришли их зажечь. Кто-то сказал святилищу, что все они умерли в Сухой год. Но фонарь знает. Во сне он так и не погас.
solenne: Who told the shrine they were dead?
= Кто сказал святилищу, что они умерли?
maro: A letter from the ford, with a judge's seal on it. There has been one judge at the ford for twenty years, Solenne. I thought you knew.
= Письмо с брода, с печатью судьи. На броде двадцать лет один судья, Соленна. Я думал, ты знаешь.
- Solenne says nothing at all, all the way home.
= Всю дорогу домой Соленна не произносит ни слова.

[defeat]
maro: Mm. Still dreaming, then. Both of us.
= Мм. Значит, ещё спим. Оба.
solenne: Again, Witness. I would like to know what he knows.
= Ещё раз, Свидетель. Я хочу знать, что знает он.
