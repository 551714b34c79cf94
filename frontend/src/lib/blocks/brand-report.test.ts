import { describe, expect, it } from 'vitest';
import {
	cmykOf,
	colourData,
	DARK_TEXT,
	fontStylesheet,
	formValue,
	fromFontService,
	levelData,
	proposedLevels,
	readColour,
	readFace,
	rgbOf,
	scaleFamilies,
	scaleOf,
	styleCss,
	textOn,
	withScheme
} from './brand';
import { kindCounts, monthTaken, monthTitle, readReport, romeMonth, sortReports } from './report';
import type { BlockItem } from './types';

const item = (data: Record<string, unknown>, id = 'i'): BlockItem => ({
	id,
	data,
	position: 0,
	authorRole: 'admin',
	authorCustomerId: null,
	createdAt: 0,
	updatedAt: 0
});

describe('colours', () => {
	it.each([
		['#FFFFFF', '255 255 255', '0 0 0 0', DARK_TEXT],
		['#000000', '0 0 0', '0 0 0 100', '#ffffff'],
		['#0067DD', '0 103 221', '100 53 0 13', '#ffffff'],
		['#B5502E', '181 80 46', '0 56 75 29', '#ffffff'],
		['#F2E8D5', '242 232 213', '0 4 12 5', DARK_TEXT]
	])('%s', (hex, rgb, cmyk, text) => {
		expect(rgbOf(hex)).toBe(rgb);
		expect(cmykOf(hex)).toBe(cmyk);
		expect(textOn(hex)).toBe(text);
	});

	it('a stored colour without a valid hex reads #000000; lower case reads upper case', () => {
		expect(readColour(item({ name: 'x' })).hex).toBe('#000000');
		expect(readColour(item({ hex: 'red' })).hex).toBe('#000000');
		expect(readColour(item({ hex: '#b5502e' })).hex).toBe('#B5502E');
	});

	const form = {
		name: ' Terracotta ',
		hex: '#b5502e',
		role: ' brand ',
		share: '',
		cmyk: '',
		pantone: ''
	};
	it.each([
		[
			'valid: trimmed, upper case, empty share is null',
			form,
			{ name: 'Terracotta', hex: '#B5502E', role: 'brand', share: null, cmyk: '', pantone: '' }
		],
		[
			'share as a number',
			{ ...form, share: '40' },
			{ name: 'Terracotta', hex: '#B5502E', role: 'brand', share: 40, cmyk: '', pantone: '' }
		],
		['blank name', { ...form, name: '  ' }, null],
		['short hex', { ...form, hex: '#b5502' }, null],
		['hex without #', { ...form, hex: 'b5502e' }, null],
		['not hex digits', { ...form, hex: '#b5502g' }, null],
		['share over 100', { ...form, share: '101' }, null],
		['negative share', { ...form, share: '-1' }, null],
		['share not a number', { ...form, share: 'tanto' }, null]
	])('%s', (_n, f, want) => {
		expect(colourData(f)).toEqual(want);
	});
});

describe('typography', () => {
	it('the CSS of a style, property by property, without quotes or backslashes in the family', () => {
		expect(
			styleCss({
				family: 'My "Font"\\',
				size: 13,
				lineHeight: 1.4,
				weight: 600,
				tracking: 6,
				uppercase: true
			})
		).toEqual({
			'font-family': `"My Font", 'Geist Variable', ui-sans-serif, system-ui, sans-serif`,
			'font-size': '13px',
			'line-height': '1.4',
			'font-weight': '600',
			'letter-spacing': '0.06em',
			'text-transform': 'uppercase'
		});
		expect(
			styleCss({
				family: 'A',
				size: 16,
				lineHeight: 1.6,
				weight: 400,
				tracking: -2,
				uppercase: false
			})['text-transform']
		).toBeUndefined();
	});

	it('styles of unknown levels are skipped; the scale is in level order', () => {
		const items = [
			item({ kind: 'style', level: 'body', family: 'B' }),
			item({ kind: 'style', level: 'h7', family: 'X' }),
			item({ kind: 'style', level: 'h1', family: 'H' }),
			item({ family: 'Face' })
		];
		expect(scaleOf(items).map((s) => s.level)).toEqual(['h1', 'body']);
	});

	const faces = (...roles: Array<[string, string]>) =>
		roles.map(([family, role]) => readFace(item({ family, role })));
	it.each([
		[
			'Italian heading role',
			faces(['Inter', 'Testi'], ['Fraunces', 'Titoli']),
			'Fraunces',
			'Inter'
		],
		['English roles', faces(['A', 'Body text'], ['B', 'Display']), 'B', 'A'],
		['no roles: first and last', faces(['A', ''], ['B', '']), 'A', 'B'],
		['one face', faces(['Solo', '']), 'Solo', 'Solo'],
		['no faces', [], 'Geist', 'Geist']
	])('scale families: %s', (_n, list, heading, body) => {
		expect(scaleFamilies(list)).toEqual({ heading, body });
	});

	it('proposing creates only the missing levels, with the default values', () => {
		const existing = scaleOf([
			item({ kind: 'style', level: 'h1' }),
			item({ kind: 'style', level: 'body' })
		]);
		const made = proposedLevels(faces(['H', 'headings'], ['B', 'text']), existing);
		expect(made.map((d) => d.level)).toEqual(['h2', 'h3', 'h4', 'h5', 'h6', 'small']);
		expect(made[0]).toEqual({
			kind: 'style',
			level: 'h2',
			family: 'H',
			size: 38,
			lineHeight: 1.15,
			weight: 600,
			tracking: -1.5
		});
		expect(made[4]).toMatchObject({
			level: 'h6',
			family: 'B',
			size: 13,
			tracking: 6,
			transform: 'uppercase'
		});
	});

	const level = {
		level: 'h1' as const,
		family: 'A',
		size: '48',
		lineHeight: '1,1',
		weight: '600',
		tracking: '-2',
		uppercase: false
	};
	it.each([
		['comma decimals', level, { lineHeight: 1.1, tracking: -2, size: 48 }],
		['size too small', { ...level, size: '7' }, null],
		['size too large', { ...level, size: '201' }, null],
		['weight off the steps', { ...level, weight: '450' }, null],
		['weight too heavy', { ...level, weight: '1000' }, null],
		['blank family', { ...level, family: ' ' }, null],
		['empty tracking is 0', { ...level, tracking: '' }, { tracking: 0 }],
		['tracking not a number', { ...level, tracking: 'x' }, null]
	])('level form: %s', (_n, f, want) => {
		const got = levelData(f);
		if (want === null) expect(got).toBeNull();
		else expect(got).toMatchObject(want);
	});

	it.each([
		['fonts.google.com/specimen/Fraunces', 'https://fonts.google.com/specimen/Fraunces'],
		['http://x.test', 'http://x.test'],
		['HTTPS://x.test', 'HTTPS://x.test'],
		['', '']
	])('source %j', (typed, want) => expect(withScheme(typed)).toBe(want));

	it.each([
		['Fraunces', 'Fraunces'],
		['Playfair Display', 'Playfair+Display'],
		['Foo & Bar', 'Foo+%26+Bar'],
		['A#B=C;D', 'A%23B%3DC%3BD'],
		['Noto Sans é', 'Noto+Sans+%C3%A9']
	])('family %j in the stylesheet address', (family, encoded) => {
		expect(formValue(family)).toBe(encoded);
		const url = new URL(fontStylesheet('https://fonts.test/css2', family));
		expect(url.searchParams.get('family')).toBe(`${family}:wght@300;400;500;600;700`);
		expect(url.searchParams.get('display')).toBe('swap');
	});

	it('only sources at the service count as web fonts', () => {
		const hosts = ['fonts.example', 'styles.example'];
		expect(fromFontService('fonts.example/specimen/Inter', hosts)).toBe(true);
		expect(fromFontService('https://elsewhere.test/Inter', hosts)).toBe(false);
		expect(fromFontService('::', hosts)).toBe(false);
	});
});

describe('reports', () => {
	it.each([
		['2025-03', 'it', 'Marzo 2025'],
		['2025-03', 'en', 'March 2025'],
		['2024-12', 'it', 'Dicembre 2024'],
		['bad', 'en', 'bad']
	] as const)('%s in %s', (period, locale, want) => {
		expect(monthTitle(period, locale)).toBe(want);
	});

	it('counts per kind in the kind order; unknown kinds count as other', () => {
		const r = readReport(
			item({
				period: '2025-03',
				entries: [
					{ id: '1', kind: 'fix' },
					{ id: '2', kind: 'security' },
					{ id: '3', kind: 'mystery' },
					{ id: '4', kind: 'fix' }
				]
			})
		);
		expect(r.entries[2]?.kind).toBe('other');
		expect(kindCounts(r.entries)).toEqual([
			['security', 1],
			['fix', 2],
			['other', 1]
		]);
	});

	it('newest month first; a month that has a report is taken; the Rome month', () => {
		const reports = ['2025-01', '2025-03', '2024-12'].map((p) => readReport(item({ period: p })));
		expect(sortReports(reports).map((r) => r.period)).toEqual(['2025-03', '2025-01', '2024-12']);
		expect(monthTaken(reports, '2025-03')).toBe(true);
		expect(monthTaken(reports, '2025-02')).toBe(false);
		expect(romeMonth(new Date('2025-01-31T23:30:00Z'))).toBe('2025-02');
	});
});
