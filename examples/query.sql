DATALOG SCHEMA emp(name, unit), dept(unit, city);
-- Who works in which city?
SELECT emp.name, dept.city FROM emp, dept WHERE emp.unit = dept.unit;
