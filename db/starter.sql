-- Rows every new database starts with; valid for both engines.
--
-- A pick list keeps one entry per line with CR LF between lines. The two engines share no way
-- to write a CR inside a literal, so the lists below are written one entry per line and the
-- loader turns their line breaks into CR LF after inserting them.

-- The super user: "sa" holds every right by its login name, so its rights text stays empty.
INSERT INTO operator (LoginId, Password, Name, Contact, Note, Rights)
VALUES ('sa', '', '系统管理员', '', '', '');

-- Pick lists 0 to 4: machine models, staff, brands, dealers, repair solutions.
INSERT INTO options (key, List) VALUES (0, 'KFR-26GW
KFR-32GW
KFR-35GW
KFR-50LW
KFR-72LW
KFR-120LW');
INSERT INTO options (key, List) VALUES (1, '王建国
李明
赵晓峰
陈立');
INSERT INTO options (key, List) VALUES (2, '澄屿
北辰
海岳
凌风');
INSERT INTO options (key, List) VALUES (3, '澄屿专卖店
北辰电器城
海岳家电商场');
INSERT INTO options (key, List) VALUES (4, '更换电容
加氟
清洗过滤网
更换压缩机
更换主板');

-- The one backup setting: no automatic backup yet.
INSERT INTO backup (TypeId, BackDir) VALUES (0, '');

-- The company row, to be filled in at the first run.
INSERT INTO Company (Id, CompanyName, Manager, Tel, Fax, Address, Zip, Profile, UseCount, Updated)
VALUES (1, '', '', '', '', '', '', '', 0, false);
