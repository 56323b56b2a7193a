@chapter 4
@title Salt Road
@title.ru Соляная дорога
@player water-air
@opponent air-dark

[intro]
selwe: If the families went anywhere, they went down the Salt Road. There's nowhere else to go when the pass is shut.
= Если семьи куда-то ушли, то по Соляной дороге. Когда перевал закрыт, больше некуда.
- The road follows the river south, white with the salt that carts have spilled on it for a hundred years.
= Дорога тянется на юг вдоль реки, белая от соли, которую телеги роняли на неё сотню лет.
- At the waystation there are crows on every post, and a man in a black cloak is feeding them from his palm.
= На станции вороны сидят на каждом столбе, а человек в чёрном плаще кормит их с ладони.
- The letter cage under the eaves hangs open, and it is empty. No post has come up this road from Keld in twenty years.
= Под стрехой висит раскрытая клетка для писем — пустая. Двадцать лет по этой дороге не приходило ни одного письма из Кельда.
corvane: Letters? Madam ferrywoman, I am a courier. I carry what I'm paid to carry. And I'm paid rather well not to carry some things.
= Письма? Госпожа паромщица, я курьер. Ношу то, за что платят. А за то, чтобы кое-что не носить, мне платят весьма неплохо.
selwe: And the cloak. Like a crow, Brask said. You were on the roofs two nights ago.
= И плащ. «Как вороньи крылья», сказал Браск. Позапрошлой ночью вы были на крышах.
corvane: Was I? Prove it.
= Разве? Докажите.

[victory]
corvane: All right. Enough. My birds don't like losing.
= Всё, хватит. Мои птицы не любят проигрывать.
- From under the waystation floor Corvane brings up a sack: twenty years of letters from across the pass, unopened.
= Из-под пола станции Корвейн достаёт мешок: письма из-за перевала за двадцать лет, нераспечатанные.
corvane: Paid by the year, in silver, by a man who never gives his name and always smells of ink. I burned the ledger for him too. I'm not proud of it. I'm not ashamed either. I'm just poor.
= Платил по году, серебром, человек, который никогда не называет имени и всегда пахнет чернилами. Реестр я тоже сжёг для него. Не горжусь. И не стыжусь — просто я беден.
selwe: The families are alive. They wrote every winter. Every winter, to no one.
= Семьи живы. Они писали каждую зиму. Каждую зиму — в пустоту.

[defeat]
corvane: Better luck on the way home. Careful: the road is salty and the crows are hungry.
= Удачи на обратном пути. Осторожнее: дорога солёная, а вороны голодные.
selwe: He's lying about something. Let's find out what.
= Он о чём-то врёт. Давайте выясним, о чём.
