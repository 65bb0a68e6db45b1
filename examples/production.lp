\ A small production plan: how many batches of three products to make at
\ two sites, of which exactly one opens. Integer batch counts, binary site
\ choices, linear constraints of every kind.
Maximize
 profit: 5 a + 4 b + 3 c - 6 open_1 - 4 open_2
Subject To
 capacity: a + b + c <= 10
 link_a: a - 6 open_1 <= 0
 link_bc: b + c - 10 open_2 <= 0
 demand: a + b >= 2
 one_site: open_1 + open_2 = 1
Bounds
 0 <= a <= 6
 0 <= b <= 6
 0 <= c <= 4
Binaries
 open_1 open_2
Generals
 a b c
End
