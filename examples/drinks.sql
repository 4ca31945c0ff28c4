DATALOG SCHEMA tea(name), coffee(name), milk(name);
-- Who drinks tea, or coffee with milk? INTERSECT binds first.
SELECT tea.name FROM tea UNION SELECT coffee.name FROM coffee INTERSECT SELECT milk.name FROM milk;
