# Writes the contracts and specifications that the declaration database
# stores for the check scripts' sums and values over the linked documents:
# pg/07_scriptdocs.sql for the PostgreSQL test cluster (rows of the table docs
# of 06_decldocs.sql) and scriptdocs_sqlite.sql, the same rows with their table
# for a SQLite database. The documents are in the declaration program's own
# XML form, typed by the kit's field lists of the kinds CONTRACT and
# SPECIFICATION (samples/zorvel/Data/ED/5_22_0/linkeddocs.dcf): a memo field,
# item blocks with goods blocks inside, specifications whose added goods lie
# two blocks deep. Stored as XML, as a ZIP blob of one entry, and one contract
# as a ZIP blob of two entries, which cannot be read.
import io
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
LIVE = 'aaaaaaaa-0000-0000-0000-000000000001'
HEAD = '<?xml version="1.0" encoding="windows-1251"?>\r\n'


def el(name, *content):
    return '<%s>%s</%s>' % (name, ''.join(content), name)


def own(kind, *content):
    return (HEAD + '<VORN%s USER="BROKER" VERSION="5.22">' % kind + ''.join(content) +
            '</VORN%s>' % kind).encode('cp1251')


def goods(code, name, qty):
    return el('GOODS', el('CODE', code), el('NAME', name), el('QTY', qty))


def contract(num, date, summa, currency, terms, *items):
    return own('CONTRACT', el('NUM', num), el('DATE', date), el('SUMMA', summa), el('CURRENCY', currency),
               el('TERMS', terms), *items)


def item(cur, s, *goods_blocks):
    return el('ITEM', el('CUR', cur), el('S', s), *goods_blocks)


def specification(num, date, amount, currency, time, *added):
    blocks = [el('ContractSpecification', *added)] if added else []
    return own('SPECIFICATION', el('NUM', num), el('DATE', date), el('ContractDescription_Amount', amount),
               el('ContractDescription_CurrencyCode', currency), el('ContractDescription_ContractTime', time),
               *blocks)


def added(code, amount):
    return el('AddSpecificationGoods', el('GoodsCode', code), el('GoodsAmount', amount))


def zipped(*entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2025, 12, 1, 10, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buf.getvalue()


k1 = contract('K-1', '2025-12-01', '10.10', 'USD', 'FCA FOB;CIP',
              item('USD', '3', goods('8471300000', 'НОУТБУК HP 250', '2'), goods('8471410000', 'МОНОБЛОК', '1')),
              item('EUR', '4', goods('8517130000', 'СМАРТФОН', '5')))
k2 = contract('K-2', '2025-12-02', '5', 'EUR', 'FOB  DAP', item('USD', '1.5', goods('8471300000', 'НОУТБУК', '3')))
k3 = contract('K-3', '2025-12-03', '7', 'USD', 'EXW', item('USD', '7'))
s1 = specification('S-1', '2025-12-10', '2.5', 'USD', '2026-12-31', added('8471300000', '1.5'),
                   added('8528520000', '1'))
s2 = specification('S-2', '2025-12-11', '1', 'EUR', '2026-06-30')

# gid, document key, kind, blob, stored form, identifier in the customs archive
rows = [
    ('33333333-3333-3333-3333-000000000001', 'K-1', 'CONTRACT', k1, 'XML', '7c9e6679-7425-40de-944b-e07fc1f90ae7'),
    ('33333333-3333-3333-3333-000000000002', 'K-2', 'CONTRACT', zipped(('K-2.xml', k2)), 'ZIP', None),
    ('33333333-3333-3333-3333-000000000003', 'K-3', 'CONTRACT', zipped(('K-3.xml', k3), ('K-3-scan.xml', k3)), 'ZIP',
     None),
    ('33333333-3333-3333-3333-000000000004', 'S-1', 'SPECIFICATION', s1, 'XML', None),
    ('33333333-3333-3333-3333-000000000005', 'S-2', 'SPECIFICATION', zipped(('S-2.XML', s2)), 'zip', None),
]

about = """-- Contracts and specifications stored in the declaration database for the
-- check scripts' sums and values over the linked documents, in the
-- declaration program's own XML form: two readable contracts of two
-- currencies (K-1 as XML, K-2 as a ZIP blob of one entry), each with a memo
-- field and goods blocks inside its item blocks, one (K-3) whose ZIP blob holds
-- two entries and so cannot be read, and two specifications (S-1 as XML with
-- its added goods two blocks deep, S-2 as a ZIP blob); K-1 is in the customs
-- archive. Written by
-- tests/data/sql/gen_scriptdocs.py."""


def values(blob_literal):
    out = []
    for gid, key, kind, blob, form, archive in rows:
        out.append("('%s','%s',NULL,'%s','%s',%s,'%s','2024-01-01 10:00',NULL,NULL,NULL,%s)" %
                   (gid, key, kind, LIVE, blob_literal(blob), form, "'%s'" % archive if archive else 'NULL'))
    return ',\n  '.join(out)


with open(os.path.join(here, 'pg', '07_scriptdocs.sql'), 'w', newline='\n') as f:
    f.write(about + '\nINSERT INTO docs VALUES\n  ' + values(lambda b: "'\\x" + b.hex() + "'") + ';\n')

with open(os.path.join(here, 'scriptdocs_sqlite.sql'), 'w', newline='\n') as f:
    f.write(about.replace('declaration database', 'declaration database (SQLite)') + '\n'
            'CREATE TABLE docs (\n'
            '  gid varchar(38), dockey varchar(50), regnum varchar(50), doctyp varchar(30), pathgid varchar(38),\n'
            '  blob blob, txt varchar(20), moddate timestamp, docdate date, edstat integer, regdate date,'
            ' archdocid varchar(38)\n);\n'
            'INSERT INTO docs VALUES\n  ' + values(lambda b: "x'" + b.hex() + "'") + ';\n')
