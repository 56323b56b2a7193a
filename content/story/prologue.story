[prologue]
- In the valley of Ostle nothing is true until it is written, and nothing written is true until it is witnessed.
= В долине Остл ничто не правда, пока не записано, и ничто записанное не правда, пока не засвидетельствовано.
- Every forty years the Ledger of Ostle is copied by hand: every family, every field, every share of water from the great dam.
= Раз в сорок лет Реестр Остла переписывают от руки: каждую семью, каждое поле, каждую долю воды из-под большой плотины.
- A Witness reads the new copy against the old one and signs it. The old copy goes down to the archive under the river, and the valley sleeps easy.
= Свидетель сверяет новую копию со старой и ставит подпись. Старая копия уходит в архив под рекой, и долина спит спокойно.
- The last copy was made twenty years early, in the Dry Year, when the river fell to a thread and the valley nearly starved.
= Последнюю копию сделали на двадцать лет раньше срока, в Сухой год, когда река истончилась до нитки и долина едва не умерла с голоду.
- No one asked why it was rushed. No one counted the names.
= Никто не спросил, к чему была спешка. Никто не пересчитал имена.
- Tonight the old Witness died in her chair, with the archive bell ringing above her and a page in her hand that is in no copy at all.
= Этой ночью старая Свидетельница умерла в своём кресле. Над ней звонил архивный колокол, а в руке у неё был лист, которого нет ни в одной копии.
- You were her copyist. Tomorrow the valley will call you by her title.
= Вы были её переписчиком. Завтра долина назовёт вас её титулом.
