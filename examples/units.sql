DATALOG SCHEMA emp(name, unit);
-- The units with staff: sales has two, and is printed once.
SELECT emp.unit FROM emp;
-- Only the first query of a file prints its answer, so this one prints nothing.
SELECT emp.name FROM emp;
