import { describe, expect, it } from 'vitest';
import { contrast, parseHex, themeColor, themeProperties, tileColors } from './colors';

describe('theme colour', () => {
	it.each([
		['missing', null, '#0067dd'],
		['three digits', '#abc', '#0067dd'],
		['a word', 'blue', '#0067dd'],
		['six digits without #', '0067dd', '#0067dd'],
		['dark enough already', '#0067dd', '#0067dd'],
		['upper case stays the same colour', '#123ABC', '#123abc']
	])('%s', (_, color, expected) => {
		expect(themeColor(color)).toBe(expected);
	});

	it('darkens a light colour by the first 0.02 step that reaches 4.5 against the background', () => {
		const result = themeColor('#ffff00');
		const bg = parseHex('#f0f0ee')!;
		expect(contrast(parseHex(result)!, bg)).toBeGreaterThanOrEqual(4.5);
		// One step lighter does not reach it.
		const [r, g, b] = parseHex(result)!;
		const factor = r / 255;
		const lighter = [255, 255, 0].map((c) => Math.round(c * (factor + 0.02))) as [
			number,
			number,
			number
		];
		expect(contrast(lighter, bg)).toBeLessThan(4.5);
		expect(b).toBe(0);
		expect(g).toBe(r);
	});

	it('counts the steps exactly: pure white lands on a grey', () => {
		expect(themeColor('#ffffff')).toMatch(/^#([0-9a-f]{2})\1\1$/);
	});

	it('sets the primary colours, white foregrounds and the soft brand mix', () => {
		const props = themeProperties('#ffff00');
		const c = themeColor('#ffff00');
		for (const name of ['--primary', '--ring', '--sidebar-primary', '--sidebar-ring', '--chart-1'])
			expect(props[name]).toBe(c);
		expect(props['--primary-foreground']).toBe('#ffffff');
		expect(props['--brand-soft']).toBe(`color-mix(in oklab, ${c} 10%, var(--background))`);
	});
});

describe('avatar tiles', () => {
	it.each([
		['#abc doubled', '#abc', '#aabbcc', '#ffffff'],
		['#eee doubled, light', '#eee', '#eeeeee', 'rgb(0 0 0 / 0.75)'],
		['without #', '112233', '#112233', '#ffffff'],
		['light yellow gets dark text', '#ffff00', '#ffff00', 'rgb(0 0 0 / 0.75)'],
		['dark blue gets white text', '#0067dd', '#0067dd', '#ffffff']
	])('%s', (_, color, background, text) => {
		expect(tileColors(color)).toEqual({ background, text });
	});

	it.each([['blue'], [''], [null], ['#abcd'], [42]])('no tile colour for %j', (color) => {
		expect(tileColors(color)).toBeNull();
	});
});
