@chapter 8
@title The Counting House
@title.ru Счётный дом
@player earth-mind
@opponent air-light

[intro]
- The Counting House stands at the top of the valley, where the water shares are reckoned every spring.
= Счётный дом стоит в верховье долины: здесь каждую весну пересчитывают доли воды.
grendt: The books are open to the Witness. That is rule four. Rule five is that you touch nothing. Rule six is that I do the adding.
= Книги открыты для Свидетеля. Это правило четвёртое. Правило пятое: вы ничего не трогаете. Правило шестое: складываю я.
- Grendt has kept the water books for twenty-six years. He has never been late, never been wrong, and never once been asked a question he liked.
= Грендт ведёт водяные книги двадцать шесть лет. Он ни разу не опоздал, ни разу не ошибся, и ни разу ему не задали вопроса, который бы ему понравился.
- The hall is a forest of tall desks and ledger stands under high windows, and in the middle of it stands a stranger in sky-blue travelling clothes, grey with the dust of the pass.
= Зал — это лес высоких конторок и подставок для книг под высокими окнами, а посреди него стоит незнакомец в небесно-голубой дорожной одежде, серый от пыли перевала.
aubel: Forgive the intrusion. Aubel, envoy of Keld. I came over the snow because twenty winters of letters went unanswered. I would like to know whom to blame. Politely.
= Простите за вторжение. Обель, посланник Кельда. Я перешёл через снега, потому что двадцать зим письма оставались без ответа. Хотелось бы узнать, кого винить. Вежливо.
grendt: Nobody from Keld reads these books. Rule one.
= Никто из Кельда не читает эти книги. Правило первое.
aubel: Then the Witness will read them to me, once we have settled the matter in your courtyard. I am told that is the custom.
= Значит, Свидетель прочтёт их мне — когда мы решим дело у вас во дворе. Мне сказали, таков обычай.

[victory]
aubel: Well struck. I accept the ruling, and I will wait. But not for twenty more years.
= Хороший удар. Я принимаю решение и подожду. Но не ещё двадцать лет.
grendt: Page four hundred and twelve. Dry Year. Forty-one shares, transferred uphill. Sealed by the keeper of the dam.
= Страница четыреста двенадцать. Сухой год. Сорок одна доля, переведены вверх по склону. Скреплено печатью смотрителя плотины.
grendt: I added them. I did not ask. Adding is my rule. Asking was somebody else's.
= Я их сложил. Я не спрашивал. Складывать — моё правило. Спрашивать должен был кто-то другой.
- Taren's seal: a dam-keeper's wheel pressed into red wax, twenty years old and still sharp.
= Печать Тарена: колесо смотрителя плотины, вдавленное в красный сургуч. Двадцать лет прошло, а оттиск всё такой же чёткий.

[defeat]
aubel: I'm sorry. I did say politely. It came out less polite than I hoped.
= Простите. Я ведь сказал «вежливо». Вышло не так вежливо, как хотелось.
grendt: The books stay shut until the courtyard is tidy. Rule nine.
= Книги закрыты, пока во дворе не наведён порядок. Правило девятое.
