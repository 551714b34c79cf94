import { describe, expect, it } from 'vitest';
import {
	approval,
	approvalDays,
	claim,
	csvAmount,
	csvCell,
	expensesCsv,
	expensesCsvBytes,
	monthLabel,
	months
} from './expenses';

const COLS = {
	date: 'Data',
	person: 'Persona',
	supplier: 'Fornitore',
	category: 'Categoria',
	amount: 'Importo',
	note: 'Note'
};

describe('CSV cells', () => {
	it.each([
		['plain', 'Bar Roma', '"Bar Roma"'],
		['inner quotes doubled', 'Caffè "Da Gino"', '"Caffè ""Da Gino"""'],
		['a formula gets an apostrophe', '=SUM(A1)', `"'=SUM(A1)"`],
		['plus', '+39 333', `"'+39 333"`],
		['at', '@cmd', `"'@cmd"`],
		['a tab first', '\tx', `"'\tx"`],
		['a carriage return first', '\rx', `"'\rx"`],
		['minus text', '-x', `"'-x"`],
		['a plain negative number stays', '-12,50', '"-12,50"'],
		['a plain negative with a point', '-3.5', '"-3.5"'],
		['plain digits', '42', '"42"'],
		['minus alone is not a number', '-', `"'-"`],
		['a formula with quotes', '=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
		['semicolons and line feeds stay inside', 'a;b\nc', '"a;b\nc"'],
		['empty', '', '""']
	])('%s', (_name, value, want) => {
		expect(csvCell(value)).toBe(want);
	});

	it.each([
		[1234, '12,34'],
		[5, '0,05'],
		[0, '0,00'],
		[123456789, '1234567,89'],
		[-1250, '-12,50'],
		[null, '']
	])('%j cents', (cents, want) => {
		expect(csvAmount(cents)).toBe(want);
	});
});

describe('CSV file', () => {
	const claims = [
		{
			id: 'e1',
			spent_on: '2026-03-02',
			name: 'Anna',
			supplier: 'Bar "Roma"',
			category: 'pasti',
			amount_cents: 1234,
			note: '=SUM(A1)',
			has_receipt: true
		},
		{ id: 'e2', spent_on: '2026-03-05', name: 'Luca', note: 'riga 1\nriga 2; fine' }
	].map(claim);

	it('writes a BOM, the header, ";" between quoted cells, line feeds and a last line feed', () => {
		expect(expensesCsv(claims, COLS)).toBe(
			'\uFEFF"Data";"Persona";"Fornitore";"Categoria";"Importo";"Note"\n' +
				`"2026-03-02";"Anna";"Bar ""Roma""";"pasti";"12,34";"'=SUM(A1)"\n` +
				'"2026-03-05";"Luca";"";"";"";"riga 1\nriga 2; fine"\n'
		);
	});

	it('is UTF-8 with the byte-order mark', () => {
		const bytes = expensesCsvBytes([claim({ spent_on: '2026-01-01', name: 'Niccolò' })], COLS);
		expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
		expect(new TextDecoder().decode(bytes)).toContain('"Niccolò"');
		expect(bytes[bytes.length - 1]).toBe(0x0a);
	});

	it('an empty list is the header alone', () => {
		expect(expensesCsv([], COLS).split('\n')).toHaveLength(2);
	});
});

describe('months', () => {
	it('groups in order of first occurrence, totals the amounts, keeps malformed days apart', () => {
		const list = [
			{ spent_on: '2026-03-01', amount_cents: 100 },
			{ spent_on: '2026-02-10', amount_cents: 250 },
			{ spent_on: '2026-03-20', amount_cents: 50 },
			{ spent_on: 'ieri', amount_cents: 1 },
			{ spent_on: '2026-03-31' }
		].map(claim);
		expect(months(list).map((m) => [m.key, m.claims.length, m.totalCents])).toEqual([
			['2026-03', 3, 150],
			['2026-02', 1, 250],
			['ieri', 1, 1]
		]);
	});

	it.each([
		['it', '2026-03', 'marzo 2026'],
		['en', '2026-03', 'March 2026'],
		['it', '2025-12', 'dicembre 2025'],
		['en', '2026-13', '2026-13'],
		['it', 'ieri', 'ieri'],
		['en', '', '']
	] as const)('%s label of %s', (locale, key, want) => {
		expect(monthLabel(locale, key)).toBe(want);
	});
});

describe('approvals', () => {
	it.each([
		[{ starts_on: '2026-05-03', ends_on: '2026-05-03' }, '2026-05-03'],
		[{ starts_on: '2026-05-03', ends_on: '2026-05-05' }, '2026-05-03 → 2026-05-05'],
		[{ starts_on: '2026-05-03' }, '2026-05-03'],
		[{ ends_on: '2026-05-05' }, '']
	])('days of %j', (a, want) => {
		expect(approvalDays(approval(a))).toBe(want);
	});

	it('a null amount is none and a missing status is pending', () => {
		expect(approval({ amount_cents: null })).toMatchObject({
			amountCents: null,
			status: 'pending'
		});
	});
});
