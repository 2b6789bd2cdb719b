import io, zipfile, struct
def short(t): 
    b=t.encode('cp1251'); return bytes([len(b)])+b
def long_(t):
    b=t.encode('cp1251'); return struct.pack('<H',len(b))+b
def bindoc(a,b):
    sig=b"Nolabel"; user=short("BROKER")
    hsize=12+1+1+len("BROKER")+5
    header=struct.pack('<III',len(sig)+hsize,7,9)+bytes([0x2A])+user+b"\0"*5
    data=long_(a)+long_(b)+long_("@!@<<<")
    structure=short("2")+short("")+short("A")+short("C")+short("B")+short("V")
    return sig+header+data+short("unused")+structure
def xml(a):
    return ('<?xml version="1.0" encoding="windows-1251"?>\r\n<GTD><A>%s</A><B>второе</B></GTD>'%a).encode('cp1251')
def z(entries):
    buf=io.BytesIO()
    with zipfile.ZipFile(buf,'w',zipfile.ZIP_DEFLATED) as f:
        for n,d in entries: f.writestr(n,d)
    return buf.getvalue()
def hx(b): return "'\\x"+b.hex()+"'"
G=lambda n:"11111111-1111-1111-1111-%012d"%n
DEL="00000000-0000-0000-0000-000000000002"
live="aaaaaaaa-0000-0000-0000-000000000001"
rows=[]
def doc(n,typ='GTD',regnum=None,dockey=None,path=live,blob=None,txt=None,mod='2024-01-01 10:00',docdate=None,edstat=None,regdate=None,arch=None):
    q=lambda v: 'NULL' if v is None else "'"+str(v).replace("'","''")+"'"
    rows.append("(%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s)"%(q(G(n)),q(dockey),q(regnum),q(typ),q(path),hx(blob) if blob is not None else 'NULL',q(txt),q(mod),q(docdate),'NULL' if edstat is None else edstat,q(regdate),q(arch)))
doc(1,dockey='ZIP-XML',blob=z([("doc.XML",xml("из zip"))]),txt='ZIP',arch='{7c9e6679-7425-40de-944b-e07fc1f90ae7}')
doc(2,dockey='ZIP-BIN',blob=z([("doc.gtd",bindoc("bin из zip","B2"))]),txt='zip')
doc(3,dockey='ZIP-TWO',blob=z([("a.xml",xml("1")),("b.xml",xml("2"))]),txt='ZIP')
doc(4,dockey='XML',blob=xml("xml text"),txt='XML')
doc(5,dockey='BIN',blob=bindoc("binary","B5"),txt='')
doc(6,dockey='DEL1',blob=xml("deleted"),txt='XML',path=DEL)
doc(7,dockey='DEL2',blob=xml("deleted"),txt='XML',path='{'+DEL+'}')
doc(8,dockey='FBX',blob=xml("fbx"),txt='FBX',typ='GTD')
# GetDocGuid
doc(10,regnum='10000010/010124/0000001',mod='2024-01-01 10:00')
doc(11,regnum='10000010/010124/0000001',mod='2024-01-05 10:00')
doc(12,regnum='10000010/010124/0000002',mod='2024-01-01 10:00')
doc(13,regnum='10000010/010124/0000002',mod='2024-02-01 10:00',path='{'+DEL+'}')
doc(14,dockey='AB 12 34',mod='2024-01-01 10:00')
doc(15,regnum="O'BRIEN-1",mod='2024-01-01 10:00')
doc(16,regnum='10000010/010124/0000002',mod='2024-03-01 10:00',path=DEL)
# turnover (GTDList rows below)
for n,ed in [(20,2),(21,3),(22,4),(23,1),(24,34),(25,5),(26,6),(27,7),(28,12),(29,17),(30,2)]:
    doc(n,regnum='10000010/0201%02d/00000%02d'%(n,n),docdate='2024-02-%02d'%(n-19),edstat=ed,regdate='2024-02-%02d'%(n-19))
doc(31,regnum=None,docdate='2024-03-01',edstat=32768,regdate='2024-03-01')
doc(32,regnum='10000010/010324/0000032',docdate='2024-03-01',edstat=32768,regdate='2024-03-01')
doc(33,regnum='10000010/020324/0000033',docdate='2024-03-02',edstat=2,regdate='2024-03-02')
# VIN documents
for n,reg,ed,path in [(40,'10000010/010524/0000040',0,live),(41,'10000010/010524/0000041',6,live),(42,'10000010/010524/0000042',5,live),
                      (43,'10000010/010524/0000043',10,live),(44,'10000010/010524/0000044',8192,live),
                      (45,'10000010/010524/0000045',0,'{'+DEL+'}'),(46,'10000010/010524/0000046',0,DEL),
                      (47,'10000010/010524/0000047',0,live),(48,'10000010/010524/0000048',None,live)]:
    doc(n,regnum=reg,edstat=ed,path=path)
doc(49,dockey='KEY-49',edstat=2)
out=[]
out.append("""-- The declaration program's tables that the document and register lookups
-- read (names lower-case, as the rewriter writes names in square brackets):
-- stored documents in every stored form (ZIP with one XML or binary entry, ZIP
-- with two entries, XML, FBX, the binary form, documents in the folder of
-- deleted documents with and without braces), declarations of GTDList for the
-- turnover of a contract, the user's certificates, the signature
-- certificates and the vehicle numbers already declared. Generated rows; the
-- blobs are the bytes the declaration program stores.
CREATE TABLE docs (
  gid varchar(38), dockey varchar(50), regnum varchar(50), doctyp varchar(10), pathgid varchar(38),
  blob bytea, txt varchar(20), moddate timestamp, docdate date, edstat integer, regdate date, archdocid varchar(38)
);""")
out.append("INSERT INTO docs VALUES\n  "+",\n  ".join(rows)+";")
out.append('''CREATE TABLE gtdlist (
  docgid varchar(38), "block\\1\\@44_03011" varchar(100), "14_4" varchar(30), "1_1" varchar(2), "1_3" varchar(3),
  "22_2" numeric(15, 2), "22_3" varchar(3)
);''')
C="K-1 ОТ 15.01.24"
gl=[]
def g(n,contract=C,decl='7701234567/770101001',d='ИМ',kind='ЭД',amount='1000',cur='USD'):
    q=lambda v: "'"+v.replace("'","''")+"'"
    gl.append("(%s,%s,%s,%s,%s,%s,%s)"%(q(G(n)),q(contract),q(decl),q(d),q(kind),amount,q(cur)))
g(20,amount='1000')            # +1000
g(21,d='ЭК',amount='300')      # -300
g(22,kind='ЗПЗ',amount='5000') # left out
g(23,amount='7000')            # state 1: left out
g(24,amount='200')             # state 34 & 31 = 2: +200
g(25,decl='7709999999/770901001',amount='900')  # another declarant
g(26,amount='10')              # state 6 +10
g(27,kind='ПВД',amount='4000') # left out
g(28,amount='20')              # state 12 +20
g(29,contract="O'K-2",amount='55') # another contract, with an apostrophe
g(30,amount='100',cur='EUR')   # another currency
g(31,amount='40')              # 32768 without RegNum: 32768 & 31 = 0, left out
g(32,amount='8000')            # 32768 with RegNum: 13, left out
g(33,amount='60000')           # after the date limit
out.append("INSERT INTO gtdlist VALUES\n  "+",\n  ".join(gl)+";")
out.append('''CREATE TABLE certs (name varchar(100), validfrom date, validto date);
INSERT INTO certs VALUES
  ('ИВАНОВ ИВАН ИВАНОВИЧ', '2020-01-01', '2099-12-31'),
  ('ПЕТРОВ ПЕТР', '2020-01-01', '2099-12-31'),
  ('СИДОРОВ СИДОР СИДОРОВИЧ', '2010-01-01', '2011-12-31'),
  ('Д''АРТАНЬЯН ШАРЛЬ ОГЮСТОВИЧ', '2020-01-01', '2099-12-31');
CREATE TABLE mysert (id integer, tnved varchar(10), g441 varchar(5), kontr varchar(100));
INSERT INTO mysert VALUES
  (1, '8471300000', '01191', 'КОНТРАКТ K-1 ОТ 01.01.2024'),
  (2, '8471300000', '01191', 'КОНТРАКТ K-1 ОТ 01.01.2024'),
  (3, '8471300000', '01191', 'КОНТРАКТ K-1 ОТ 01.01.2024'),
  (4, '8471300000', '01191', 'ДРУГОЙ КОНТРАКТ'),
  (5, '8471300000', '01191', 'КОНТРАКТ O''K-3');
CREATE TABLE allsert (id integer, g442 varchar(50), g443 date, g446 date, g447 date);
INSERT INTO allsert VALUES
  (1, 'RU C-1', '2024-01-10', '2024-01-10', '2027-01-09'),
  (2, 'RU C-2', '2024-03-01', '2024-03-01', '2027-02-28'),
  (3, 'RU C-3', '2099-01-01', '2099-01-01', '2099-12-31'),
  (4, 'RU C-4', '2024-05-01', '2024-05-01', '2027-04-30'),
  (5, 'RU C-5', '2024-01-10', '2024-01-10', '2027-01-09');
CREATE TABLE proccesedvins (regnum varchar(50), vin varchar(17));
INSERT INTO proccesedvins VALUES
  ('10000010/010524/0000040', 'VIN00000000000040'),
  ('10000010/010524/0000041', 'VIN00000000000041'),
  ('10000010/010524/0000042', 'VIN00000000000042'),
  ('10000010/010524/0000043', 'VIN00000000000043'),
  ('10000010/010524/0000044', 'VIN00000000000043'),
  ('10000010/010524/0000045', 'VIN00000000000045'),
  ('10000010/010524/0000046', 'VIN00000000000045'),
  ('10000010/010524/0000047', 'VIN00000000000047'),
  ('10000010/010524/0000048', 'VIN00000000000048'),
  ('KEY-49', 'VIN00000000000049');''')
open(__import__('os').path.join(__import__('os').path.dirname(__file__), 'pg', '06_decldocs.sql'), 'w').write("\n".join(out)+"\n")
