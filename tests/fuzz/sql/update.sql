update t set a='it''s -- not', b=:B -- c
/* x */ where c::text like :P