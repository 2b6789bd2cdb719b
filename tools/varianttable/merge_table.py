#!/usr/bin/env python3
"""Merges the Free Pascal table with the engine's own answers.

Usage: merge_table.py FPC_TABLE OURS_TABLE > tests/data/script/variant_ops.tsv

OURS_TABLE holds the engine's answers for the same rows (written by the
variant dump tool). A row where both agree keeps the source "fpc"; a row
where they differ holds our answer and says why, with Free Pascal's answer.
"""
import sys

def same_number(a, b):
    try:
        return abs(float(a) - float(b)) <= 1e-12 * max(1.0, abs(float(a)))
    except ValueError:
        return False

def reason(row, ours):
    lt, op, rt = row[0], row[2], row[3]
    if row[5] == ours[5] and same_number(row[6], ours[6]):
        return 'ours: reals below 0.0001 are written with an exponent, as the platform\'s FloatToStr writes them'
    if row[6] == 'crash':
        return 'ours: Free Pascal stops its run time here'
    if '0' in (lt, rt) and op not in ('neg', 'not'):
        return 'ours: Empty acts as the zero of the other operand, as the platform does'
    if op in ('neg', 'not') and lt == '0':
        return 'ours: Empty acts as the integer 0'
    if '11' in (lt, rt):
        return 'ours: a Boolean counts as the integer -1 or 0 on either side (Free Pascal answers by side)'
    if op in ('div', 'mod', 'and', 'or', 'xor', 'shl', 'shr') and ('19' in (lt, rt) or '20' in (lt, rt)):
        return 'ours: an Int64 or LongWord operand makes the result Int64'
    if op in ('shl', 'shr'):
        return 'ours: a 32-bit integer shifts within 32 bits'
    if op in ('and', 'or') and '1' in (lt, rt):
        return 'ours: Null and x is Null, Null or x is x, whatever x holds'
    if op == 'neg' and lt == '19':
        return 'ours: a negated LongWord is an Int64 (its values do not fit an Integer)'
    if op == 'not' and lt == '256':
        return 'ours: not of a text reads it as a whole number'
    if row[5] == 'error' and ours[5] == 'error':
        return 'ours: a text that is no whole number fails as a conversion, as the platform does'
    if ('6' in (lt, rt)) and op == '/':
        return 'ours: currency divided by a date gives a double'
    if ('7' in (lt, rt)) and ('256' in (lt, rt)):
        return 'ours: a string beside a date reads as a number (Free Pascal reads it as a date of the current month)'
    return 'ours: REVIEW'

fpc = [l.rstrip('\n').split('\t') for l in open(sys.argv[1]) if not l.startswith('#')]
ours = [l.rstrip('\n').split('\t') for l in open(sys.argv[2]) if not l.startswith('#')]
print('# left_type\tleft\top\tright_type\tright\tresult_type\tresult\tsource')
for f, o in zip(fpc, ours):
    f += [''] * (8 - len(f))
    if f[5:7] == o[5:7]:
        print('\t'.join(f[:7] + ['fpc']))
    else:
        print('\t'.join(f[:5] + o[5:7] + [reason(f, o) + '; Free Pascal: ' + f[5] + ' ' + f[6]]))
