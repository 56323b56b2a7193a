[ending]
- The new copy goes up to the Counting House in a procession, and the old one goes down to the drowned archive, as it always has.
= Новую копию несут в Счётный дом торжественным шествием, а старая уходит вниз, в затопленный архив, как и всегда.
- Solenne does not return to the ford. She keeps the lanterns at the shrine now with Maro and Liora, and every year she lights the forty-one herself.
= Соленна не возвращается на брод. Теперь она вместе с Маро и Лиорой хранит фонари в святилище и каждый год сама зажигает те сорок один.
- Umbrel leaves the valley with a light purse and a heavy reputation. Corvane's crows carry letters over the pass every week, for nothing.
= Умбрел покидает долину с лёгким кошельком и тяжёлой славой. Вороны Корвейна каждую неделю носят письма через перевал — даром.
an-kul: She would have liked this copy. She would have found three mistakes in it and liked it anyway.
= Эта копия ей бы понравилась. Она нашла бы в ней три ошибки и всё равно бы её полюбила.
- In Ostle nothing is true until it is written, and nothing written is true until it is witnessed. This time it was both.
= В Остле ничто не правда, пока не записано, и ничто записанное не правда, пока не засвидетельствовано. На этот раз было и то и другое.

[ending.flow-plan.spillway]
- The meadows the spillway flooded take two summers to drain. The families plant rice in the wet corners and laugh about it.
= Луга, залитые через водосброс, высыхают два лета. В сырых углах семьи сажают рис и смеются над этим.
pyra-sol: The old gate still works, by the way. I oil it every spring. Just in case!
= Старый затвор, между прочим, до сих пор работает. Я смазываю его каждую весну. На всякий случай!

[ending.flow-plan.evacuated_release]
- The lower village still tells of the night it walked uphill together, and every spring it walks the same road again, for a festival.
= Нижняя деревня до сих пор рассказывает о ночи, когда все вместе поднимались в гору, и каждую весну проходит той же дорогой снова — на праздник.
hestra: We bring cots. It's a tradition now. I blame the Witness.
= Мы берём раскладушки. Теперь это традиция. Виноват Свидетель.

[ending.taren-disposition.supervised_restitution]
- Taren keeps the dam one more year under watch, then hands his keys to a keeper from the meadows and goes to live beside the water he gave back.
= Тарен ещё год под надзором смотрит за плотиной, а потом передаёт ключи смотрителю с лугов и поселяется у той воды, которую вернул.
taren: Quiet suited me. I think it suited them too.
= Тишина мне подошла. Думаю, и им тоже.

[ending.taren-disposition.full_hearing]
- The nine days of the hearing are bound into a book that stands beside the ledger, and every child in Ostle reads it before being allowed a vote on the water.
= Девять дней слушания переплетены в книгу, которая стоит рядом с реестром, и каждый ребёнок в Остле читает её, прежде чем получить право голоса о воде.
grendt: Four bottles of ink. Worth every drop. Rule fourteen.
= Четыре бутылки чернил. Стоили каждой капли. Правило четырнадцатое.

[ending.admission-record.public_now]
- Nobody in Ostle says "the Dry Year" any more. They say "the year Solenne told the truth", and they say it without spite.
= Никто в Остле больше не говорит «Сухой год». Говорят «год, когда Соленна сказала правду», — и говорят без злобы.
solenne: The truth read aloud at night travelled faster than I ever could have. I am glad it did.
= Правда, прочитанная вслух ночью, разошлась быстрее, чем смогла бы я. Я этому рада.

[ending.admission-record.witnessed_first]
- The admission, with its three signatures, hangs framed in the Counting House, and no one has ever once called it a forgery.
= Признание с тремя подписями висит в рамке в Счётном доме, и никто ни разу не назвал его подделкой.
vesper: Three hands. It will outlast all of us, which is what a record is for.
= Три руки. Оно переживёт нас всех — для того записи и существуют.

[ending.restitution-priority.restore_names]
- The memorial stone by the meadows carries forty-one names, freshly cut, with fresh flowers under every one of them all year round.
= На памятном камне у лугов — сорок одно имя, высеченное заново, и круглый год под каждым из них свежие цветы.
ilsa-fen: We put the boundary stones back by the names. Exactly. Master Oswy checked every one with his thumbs.
= Межевые камни мы вернули на места по именам. Точно. Мастер Осви проверил каждый большими пальцами.

[ending.restitution-priority.repair_transport]
- The far farms bring in their first harvest in twenty years on Brask's new carts, and the wheels still squeak the same song.
= Дальние хутора свозят первый за двадцать лет урожай на новых телегах Браска, и колёса до сих пор скрипят одну и ту же песню.
brask: The names got written in the end. The bread got eaten first. Nobody complained.
= Имена в конце концов вписали. А хлеб съели раньше. Никто не жаловался.

[ending.opening-schedule.early_small]
- The grandparents who crossed at the first thaw see one more spring in Ostle, and some of them see several.
= Старики, перешедшие перевал с первой оттепелью, встречают в Остле ещё одну весну, а некоторые — и не одну.
taren: I lead a party over every thaw now. Small. Slow. Singing. It is the best work I have ever done.
= Теперь я вожу отряд через перевал каждую оттепель. Небольшой. Медленный. С песнями. Лучшей работы у меня не было.

[ending.opening-schedule.later_joint]
- The great caravan becomes a custom: every summer Keld and Ostle cross the pass together, one year one way and the next year back.
= Большой караван становится обычаем: каждое лето Кельд и Остл вместе переходят перевал — в один год туда, в другой обратно.
aubel: Two valleys, one road, one ledger of who we are. I could not ask for a better ending. Or a better beginning.
= Две долины, одна дорога, один реестр того, кто мы есть. О лучшем конце нельзя и мечтать. Как и о лучшем начале.
