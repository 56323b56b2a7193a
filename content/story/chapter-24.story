@chapter 24
@title The Next Copy
@title.ru Следующая копия
@player light-mind
@opponent water-dark

[intro]
- A year after the night of the bell, the new copy of the Ledger of Ostle lies finished on Vesper's desk.
= Через год после ночи колокола новая копия Реестра Остла лежит готовой на столе Веспер.
vesper: Every family. Every field. Every share of water. Forty-one families written back in, and the Dry Year pages gone. It only wants a Witness.
= Каждая семья. Каждое поле. Каждая доля воды. Сорок одна семья вписана обратно, страниц Сухого года больше нет. Не хватает только Свидетеля.
enmalar: And the custom. Before a new copy is signed, the keeper of the old one must be satisfied. I am the keeper of the old one.
= И обычая. Прежде чем подписать новую копию, её должен одобрить хранитель старой. Хранитель старой — я.
- In the drowned archive, dry now that the meadow channel is open, the old copy and the new lie side by side on a stone table, and the light off the river moves over both.
= В затопленном архиве — теперь сухом, когда канал под лугами открыт, — старая и новая копии лежат рядом на каменном столе, и по обеим скользит отсвет реки.
enmalar: I have looked after the drowned for thirty years. I will not hand them to a copy that forgets them again. Show me this one will not.
= Тридцать лет я присматриваю за утопленными. Я не отдам их копии, которая снова их забудет. Докажите, что эта не забудет.

[victory]
- From the archive door you can see the road over the pass, and travellers on it, coming home.
= С порога архива видна дорога через перевал, а на ней — путники, возвращающиеся домой.
- Where the Low Meadows were mud there is a garden now, and a bench under the lanterns, and children born in Keld arguing over whose turn it is to water the beans.
= Там, где на Нижних Лугах была грязь, теперь сад, скамья под фонарями и дети, родившиеся в Кельде, которые спорят, чья очередь поливать фасоль.
- You dip the pen, read the last line against the old copy one final time, and sign the new Ledger of Ostle as its Witness. Somewhere a young copyist is already learning the hand for the next one.
= Вы обмакиваете перо, в последний раз сверяете последнюю строку со старой копией и подписываете новый Реестр Остла как его Свидетель. Где-то юный переписчик уже учит почерк для следующей копии.
enmalar: Satisfied. The drowned can rest. Take it up into the light.
= Я довольна. Утопленные могут спать спокойно. Несите её на свет.

[defeat]
enmalar: Not yet. The ink is not dry, and neither is my doubt.
= Ещё нет. Чернила не высохли, как и мои сомнения.
vesper: Again, Witness. A rushed copy is how all of this began.
= Ещё раз, Свидетель. Всё это началось со спешной копии.
