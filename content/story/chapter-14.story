@chapter 14
@title Stormglass
@title.ru Штормовое стекло
@player fire-air
@opponent water-air

[intro]
pyra-sol: Witness! The families need to hear it now, not at the thaw! I can get word over the high lake tonight. For once the storm is blowing the right way!
= Свидетель! Семьи должны узнать сейчас, а не к оттепели! Я могу переправить весть через высокое озеро этой ночью. Буря хоть раз дует в нужную сторону!
selwe: Over the high lake, in a storm, in my boat. No.
= Через высокое озеро, в бурю, на моей лодке. Нет.
- Pyra Sol's stormglass hangs at her belt: a tube of clouded crystal in which grey and gold swirl whenever the weather turns.
= На поясе у Пиры Соль висит её стеклянка — трубка мутного хрусталя, в которой при перемене погоды кружат серое и золотое.
- On the shore of the high lake the wind tears at the reeds, lightning walks along the far peaks, and the stormglass glows gold in the dark like a lantern.
= На берегу высокого озера ветер рвёт тростник, над дальними вершинами шагают молнии, а стеклянка светится в темноте золотом, как фонарь.
selwe: Gold means it breaks by midnight. I know what it means. I also know what the lake does at midnight.
= Золото — значит, к полуночи стихнет. Я знаю, что оно значит. А ещё я знаю, что озеро творит в полночь.
pyra-sol: So we settle it. The winner decides whether the boat goes out!
= Вот и решим. Кто победит, тот и решает, выходит лодка или нет!

[victory]
selwe: ...Fine. Fine! But I steer, you bail, and the Witness holds the letters over their head.
= ...Ладно. Ладно! Но рулю я, воду вычерпываешь ты, а Свидетель держит письма над головой.
- The crossing is wet, black and terrifying, and at midnight, exactly as the glass promised, the storm breaks and the stars come out over Keld.
= Переправа мокрая, чёрная и страшная, а в полночь, точно как обещала стеклянка, буря стихает, и над Кельдом выходят звёзды.
pyra-sol: Told you! Oh, I'm soaked to the bone. Best night of my life.
= Я же говорила! Ох, промокла до костей. Лучшая ночь в моей жизни.
- A rider takes the letters on the far shore. By morning every Low Meadow family in Keld knows that Ostle is asking them home.
= На дальнем берегу письма забирает всадник. К утру каждая семья с Нижних Лугов, живущая в Кельде, знает: Остл зовёт их домой.

[defeat]
selwe: The boat stays on the shore. We go at the thaw, like sensible people.
= Лодка остаётся на берегу. Пойдём к оттепели, как разумные люди.
pyra-sol: Sensible people never see anything! Again, Witness. Please!
= Разумные люди ничего в жизни не видят! Ещё раз, Свидетель. Пожалуйста!
