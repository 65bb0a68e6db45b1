* The production plan of production.lp in MPS form.
NAME          production
OBJSENSE
    MAX
ROWS
 N  profit
 L  capacity
 L  link_a
 L  link_bc
 G  demand
 E  one_site
COLUMNS
    MARKER    'MARKER'                 'INTORG'
    a         profit    5              capacity  1
    a         link_a    1              demand    1
    b         profit    4              capacity  1
    b         link_bc   1              demand    1
    c         profit    3              capacity  1
    c         link_bc   1
    MARKER    'MARKER'                 'INTEND'
    open_1    profit    -6             link_a    -6
    open_1    one_site  1
    open_2    profit    -4             link_bc   -10
    open_2    one_site  1
RHS
    RHS       capacity  10             demand    2
    RHS       one_site  1
BOUNDS
 UP BND       a         6
 UP BND       b         6
 UP BND       c         4
 BV BND       open_1
 BV BND       open_2
ENDATA
