import { describe, expect, it, vi, afterEach } from 'vitest';
import { activation, company, contact } from './fixtures';
import { cardRows, endingSoon, figures, matchCompanies } from './overview';
import { mergeForm } from './form-merge';
import { colorFromText } from './color';
import { imageSettingsChanged, imageSettingsToSave } from './image-settings';
import { fillForm, isChanged, savedFields } from './activation-form';
import { moduleGroups } from './sidebar';
import { readLink, TelegramPanel, POLL_MS } from './telegram.svelte';
import type { ModuleManifest } from './records';
import { toCompany, toManifests } from './records';

// 2026-03-10 23:30 UTC is 00:30 on the 11th in Rome (winter time).
const ROME_JUST_AFTER_MIDNIGHT = Date.UTC(2026, 2, 10, 23, 30);

describe('ending soon', () => {
	const at = (endsAt: string | null, status: 'active' | 'trial' | 'paused' = 'active') =>
		company({ id: '1', modules: [activation({ id: 'a', module: 'quotes', status, endsAt })] });
	it.each([
		['ends today in Rome, though UTC is still the day before', '2026-03-11', true],
		['ended yesterday in Rome', '2026-03-10', false],
		['ends exactly 30 days after today', '2026-04-10', true],
		['ends 31 days after today', '2026-04-11', false],
		['has no end', null, false],
		['has an end that is not a date', 'soon', false]
	])('an activation that %s', (_n, endsAt, expected) => {
		expect(endingSoon(at(endsAt), ROME_JUST_AFTER_MIDNIGHT) !== null).toBe(expected);
	});

	it('a paused activation never ends soon; the earliest live end is the one shown', () => {
		expect(endingSoon(at('2026-03-12', 'paused'), ROME_JUST_AFTER_MIDNIGHT)).toBeNull();
		const two = company({
			id: '1',
			modules: [
				activation({ id: 'late', module: 'quotes', endsAt: '2026-03-30' }),
				activation({ id: 'early', module: 'mcp', status: 'trial', endsAt: '2026-03-20' })
			]
		});
		expect(endingSoon(two, ROME_JUST_AFTER_MIDNIGHT)?.id).toBe('early');
	});
});

describe('overview figures and search', () => {
	const companies = [
		company({
			id: '1',
			name: 'Rossi',
			contacts: [contact({ id: 'c', email: 'anna@rossi.test', name: 'Anna' })],
			modules: [
				activation({ id: 'a', module: 'quotes', status: 'trial', endsAt: '2026-03-15' }),
				activation({ id: 'b', module: 'mcp', label: 'Gestionale' }),
				activation({ id: 'c', module: 'brand', status: 'paused' })
			]
		}),
		company({
			id: '2',
			name: 'Bianchi',
			modules: [activation({ id: 'd', module: 'brand', status: 'disabled' })]
		})
	];

	it('counts live and trial activations, companies ending soon and without contacts', () => {
		expect(figures(companies, ROME_JUST_AFTER_MIDNIGHT)).toEqual({
			active: 2,
			activeCompanies: 1,
			trial: 1,
			ending: 1,
			noContacts: 1
		});
	});

	it.each([
		['', ['1', '2']],
		['  BIANCHI ', ['2']],
		['rossi.test', ['1']],
		['gestion', ['1']],
		['anna', ['1']],
		['nobody', []]
	])('the query %j matches %j', (query, ids) => {
		expect(matchCompanies(companies, query).map((c) => c.id)).toEqual(ids);
	});
});

describe('overview card rows', () => {
	it.each([
		[[], 3, []],
		[[1, 2, 3, 4, 5, 6, 7], 3, [[1, 2, 3], [4, 5, 6], [7]]],
		[[1, 2, 3], 2, [[1, 2], [3]]],
		[[1, 2], 1, [[1], [2]]],
		[[1, 2], 0, [[1], [2]]]
	])('%j in %i columns', (items, columns, rows) => {
		expect(cardRows(items, columns)).toEqual(rows);
	});
});

describe('form merge', () => {
	const base = { name: 'Rossi', color: '#111111', webhook: '' };
	it.each([
		[
			'untouched fields take the fresh values',
			base,
			{},
			[],
			{ name: 'Rossi 2', color: '#222222', webhook: 'x' }
		],
		[
			'a typed name stays while the colour updates',
			{ ...base, name: 'Typed' },
			{},
			[],
			{ name: 'Typed', color: '#222222', webhook: 'x' }
		],
		[
			'a field still holding the value being saved takes the fresh value',
			{ ...base, name: 'Saving' },
			{ name: 'Saving' },
			[],
			{ name: 'Rossi 2', color: '#222222', webhook: 'x' }
		],
		[
			'a field whose save failed keeps the typed value',
			{ ...base, name: 'Failed' },
			{},
			['name'],
			{ name: 'Failed', color: '#222222', webhook: 'x' }
		],
		[
			'a failed field keeps even an untouched value',
			base,
			{},
			['color'],
			{ name: 'Rossi 2', color: '#111111', webhook: 'x' }
		]
	])('%s', (_n, form, saving, failed, expected) => {
		const fresh = { name: 'Rossi 2', color: '#222222', webhook: 'x' };
		expect(
			mergeForm({ form, base, fresh, saving, failed: new Set(failed as Array<keyof typeof base>) })
		).toEqual(expected);
	});

	it('objects compare by their JSON text', () => {
		const b = { blocks: { a: { enabled: true } } };
		expect(
			mergeForm({ form: { blocks: { a: { enabled: true } } }, base: b, fresh: { blocks: {} } })
		).toEqual({ blocks: {} });
	});
});

describe('colour field', () => {
	it.each([
		['#A0522D', '#123456', false, '#a0522d'],
		['  #ff00AA  ', null, true, '#ff00aa'],
		['#abc', '#123456', false, '#123456'],
		['blue', '#123456', false, '#123456'],
		['', '#123456', true, null],
		['', '#123456', false, '#123456'],
		['#1234567', null, true, null]
	])('%j over %j (optional %s) gives %j', (text, current, optional, expected) => {
		expect(colorFromText(text, current, optional)).toBe(expected);
	});
});

describe('image settings', () => {
	it.each([
		[
			{ enabled: true, maxSide: '2000', quality: '82' },
			{ enabled: true, maxSide: 2000, quality: 82 }
		],
		[
			{ enabled: true, maxSide: '256', quality: '40' },
			{ enabled: true, maxSide: 256, quality: 40 }
		],
		[
			{ enabled: true, maxSide: '8000', quality: '100' },
			{ enabled: true, maxSide: 8000, quality: 100 }
		],
		[{ enabled: true, maxSide: '2000.5', quality: '82' }, null],
		[{ enabled: true, maxSide: '100', quality: '82' }, null],
		[{ enabled: true, maxSide: '2000', quality: '39' }, null],
		[{ enabled: false, maxSide: '9000', quality: '82' }, null],
		[{ enabled: true, maxSide: '', quality: '82' }, null]
	])('%j saves %j', (form, expected) => {
		expect(imageSettingsToSave(form)).toEqual(expected);
	});

	it('is changed only once loaded and different', () => {
		const saved = { enabled: true, maxSide: 2000, quality: 82 };
		expect(imageSettingsChanged({ enabled: true, maxSide: '2000', quality: '82' }, saved)).toBe(
			false
		);
		expect(imageSettingsChanged({ enabled: false, maxSide: '2000', quality: '82' }, saved)).toBe(
			true
		);
		expect(imageSettingsChanged({ enabled: false, maxSide: '2000', quality: '82' }, null)).toBe(
			false
		);
	});
});

describe('activation form', () => {
	const manifest: ModuleManifest = toManifests({
		quotes: {
			blocks: [
				{ key: 'info', type: 'info', default: { enabled: true, visibility: 'client_read' } },
				{ key: 'survey', type: 'form', default: { enabled: false, visibility: 'client_write' } }
			]
		}
	}).quotes!;
	const catalogue = 'The module does this.';

	it('a new card starts off, a draft starts active; the catalogue description fills an empty one', () => {
		expect(fillForm(null, manifest, catalogue, false)).toMatchObject({
			status: 'disabled',
			description: catalogue
		});
		expect(fillForm(null, manifest, catalogue, true).status).toBe('active');
		expect(fillForm(null, manifest, catalogue, false).blocks).toEqual({
			info: { enabled: true, visibility: 'client_read', values: {}, questions: [] },
			survey: { enabled: false, visibility: 'client_write', values: {}, questions: [] }
		});
	});

	it.each([
		['trial, no start date, at 00:30 in Rome: today in Rome', true, 'trial', '', '2026-03-11'],
		['a typed start date is kept', true, 'active', '2026-01-02', '2026-01-02'],
		['a new activation left off has no start', true, 'disabled', '', null],
		['an existing activation with an empty date sends none', false, 'active', '', null]
	] as const)('start date: %s', (_n, isNew, status, startsAt, expected) => {
		const form = { ...fillForm(null, manifest, catalogue, false), status, startsAt };
		expect(savedFields(form, isNew, manifest, catalogue, ROME_JUST_AFTER_MIDNIGHT).startsAt).toBe(
			expected
		);
	});

	it('typing the catalogue description saves an empty description; config only with blocks', () => {
		const form = { ...fillForm(null, manifest, catalogue, false), description: ` ${catalogue} ` };
		expect(savedFields(form, true, manifest, catalogue).description).toBe('');
		expect(savedFields(form, true, null, catalogue)).not.toHaveProperty('config');
		expect(savedFields(form, true, manifest, catalogue).config?.blocks.info?.enabled).toBe(true);
	});

	it('removing the last question leaves an empty list in the saved settings', () => {
		const current = activation({
			id: 'a',
			module: 'quotes',
			config: {
				blocks: { survey: { enabled: true, questions: [{ key: 'k1', label: 'Q', long: false }] } }
			}
		});
		const form = fillForm(current, manifest, catalogue, false);
		form.blocks.survey!.questions = [];
		expect(isChanged(form, current, manifest, catalogue, false)).toBe(true);
		expect(savedFields(form, false, manifest, catalogue).config?.blocks.survey?.questions).toEqual(
			[]
		);
	});

	it('an untouched existing card is not changed; a draft always is', () => {
		const current = activation({ id: 'a', module: 'quotes', notes: 'n' });
		expect(
			isChanged(fillForm(current, manifest, catalogue, false), current, manifest, catalogue, false)
		).toBe(false);
		expect(
			isChanged(fillForm(null, manifest, catalogue, true), null, manifest, catalogue, true)
		).toBe(true);
	});

	it('a server change of the status merges into a card whose notes are being typed', () => {
		const before = activation({ id: 'a', module: 'quotes', status: 'active', notes: '' });
		const base = fillForm(before, manifest, catalogue, false);
		const form = { ...base, notes: 'typing…' };
		const fresh = fillForm({ ...before, status: 'paused' }, manifest, catalogue, false);
		expect(mergeForm({ form, base, fresh })).toMatchObject({ status: 'paused', notes: 'typing…' });
	});
});

describe('sidebar groups', () => {
	it('a module whose only activation is off is listed as not active; order follows the catalogue', () => {
		const c = company({
			id: '1',
			modules: [
				activation({ id: 'q', module: 'quotes' }),
				activation({ id: 'b', module: 'brand', status: 'disabled' }),
				activation({ id: 'f1', module: 'site_feedback', status: 'disabled' }),
				activation({ id: 'f2', module: 'site_feedback', status: 'paused' })
			]
		});
		const groups = moduleGroups(c);
		expect(groups.active.map((r) => [r.module, r.on])).toEqual([
			['site_feedback', 1],
			['quotes', 1]
		]);
		expect(groups.inactive.find((r) => r.module === 'brand')?.activations.map((a) => a.id)).toEqual(
			['b']
		);
	});
});

describe('records from the server', () => {
	it('missing lists and fields count as empty; unknown modules and bad blocks are skipped', () => {
		expect(
			toCompany({
				id: 7,
				name: 'X',
				modules: [
					{ id: 'a', module: 'nope' },
					{ id: 'b', module: 'brand' }
				]
			})
		).toMatchObject({
			id: '7',
			contacts: [],
			modules: [{ id: 'b', module: 'brand', status: 'disabled', config: { blocks: {} } }]
		});
		expect(toCompany({ name: 'no id' })).toBeNull();
		const m = toManifests({
			brand: {
				blocks: [{ type: 'notes' }, { key: 'x', type: 'hologram' }, { key: 'p', type: 'palette' }]
			},
			nope: {}
		});
		expect(Object.keys(m)).toEqual(['brand']);
		expect(m.brand!.blocks.map((b) => b.key)).toEqual(['p']);
	});
});

describe('Telegram linking', () => {
	afterEach(() => vi.useRealTimers());

	const panel = (statuses: Array<unknown>, link: unknown) => {
		const calls = { opened: [] as string[], linked: 0, errors: 0, bad: 0, status: 0 };
		const p = new TelegramPanel({
			status: async () => {
				calls.status += 1;
				const next = statuses.shift();
				if (next instanceof Error) throw next;
				return next;
			},
			link: async () => link,
			openUrl: (url) => void calls.opened.push(url),
			onLinked: () => (calls.linked += 1),
			onError: () => (calls.errors += 1),
			badLink: () => (calls.bad += 1)
		});
		return { p, calls };
	};

	it('polls every 3 s until linked, then stops and says so', async () => {
		vi.useFakeTimers({ now: 1_000_000 });
		const { p, calls } = panel(
			[
				new Error('offline'),
				{ bot: 'b', linked: false },
				{ bot: 'b', linked: true, admins: [] },
				{ bot: 'b', linked: true }
			],
			{ url: 'https://t.me/b?start=1', code: 'X', expiresAt: 2_000 }
		);
		await p.startLink();
		expect(calls.opened).toEqual(['https://t.me/b?start=1']);
		await vi.advanceTimersByTimeAsync(POLL_MS * 3);
		expect(calls.linked).toBe(1);
		expect(p.pending).toBeNull();
		expect(p.status?.linked).toBe(true);
		await vi.advanceTimersByTimeAsync(POLL_MS * 3);
		expect(calls.status).toBe(3);
	});

	it('stops silently after the link expires, keeping the pending link on screen', async () => {
		vi.useFakeTimers({ now: 1_000_000 });
		const { p, calls } = panel([{ bot: 'b', linked: false }], {
			url: 'https://t.me/b',
			code: 'X',
			expiresAt: 1_004
		});
		await p.startLink();
		await vi.advanceTimersByTimeAsync(POLL_MS * 5);
		expect(calls.status).toBe(1);
		expect(calls.linked).toBe(0);
		expect(p.pending?.code).toBe('X');
	});

	it('a link answer without url or expiry gives an error and no polling', async () => {
		vi.useFakeTimers();
		expect(readLink({ url: 'https://t.me/b' })).toBeNull();
		expect(readLink({ expiresAt: 5 })).toBeNull();
		const { p, calls } = panel([], { url: 'https://t.me/b', code: 'X' });
		await p.startLink();
		await vi.advanceTimersByTimeAsync(POLL_MS * 2);
		expect(calls).toMatchObject({ bad: 1, status: 0, opened: [] });
	});

	it('a new link replaces the earlier polling timer', async () => {
		vi.useFakeTimers({ now: 1_000_000 });
		const { p, calls } = panel(Array(10).fill({ bot: 'b', linked: false }), {
			url: 'https://t.me/b',
			code: 'X',
			expiresAt: 9_999
		});
		await p.startLink();
		await p.startLink();
		await vi.advanceTimersByTimeAsync(POLL_MS * 2);
		expect(calls.status).toBe(2);
		p.stop();
	});
});
