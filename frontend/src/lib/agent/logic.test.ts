import { describe, expect, it } from 'vitest';
import {
	barHeight,
	gridValues,
	labelIndices,
	scaleTop,
	sparkPaths,
	sparkPoints
} from './charts/scale';
import { lastDays, noActivity, summarise } from './activity';
import { agentTabs } from './tabs';
import { bookingsInOrder, nextBookings } from './types';
import { isTemp, tempId } from './temp-ids';
import type { Block } from '$lib/blocks/types';

const block = (key: string, type: string): Block => ({
	key,
	type,
	title: { it: key, en: key },
	description: { it: '', en: '' },
	visibility: 'client_read'
});

describe('tab table', () => {
	const tg = (on: Record<string, boolean>, extra = {}) => ({
		number: { channel: 'telegram', tools: { on } },
		...extra
	});
	it.each([
		[
			'WhatsApp client',
			{ number: { channel: 'whatsapp' } },
			[],
			'overview handoffs catalog knowledge tools documenti requests send'
		],
		[
			'Telegram client without tools',
			tg({}),
			[],
			'overview handoffs catalog knowledge tools people requests send'
		],
		[
			'Telegram with every tool and a credentials block',
			tg({
				segnalazioni: true,
				approvazioni: true,
				note_spese: true,
				rapportini: true,
				documenti: true
			}),
			[block('login', 'credentials'), block('other', 'credentials')],
			'overview handoffs catalog knowledge tools people segnalazioni approvals expenses rapportini documenti requests credentials send'
		],
		[
			'WhatsApp staff',
			{ number: {}, draft: {} },
			[],
			'overview handoffs catalog knowledge tools documenti requests send kb meta settings test log'
		],
		[
			'Telegram staff',
			tg({}, { draft: null }),
			[],
			'overview handoffs catalog knowledge tools people requests send kb telegram settings test log'
		],
		[
			'a view with no number at all',
			{},
			[],
			'overview handoffs catalog knowledge tools documenti requests send'
		]
	])('%s', (_, view, blocks, order) => {
		expect(
			agentTabs(view, blocks)
				.map((t) => t.value)
				.join(' ')
		).toBe(order);
	});

	it('groups staff tabs as general, client and admin; clients get no groups', () => {
		const staff = agentTabs({ draft: {} }, []);
		expect(staff.find((t) => t.value === 'requests')?.group).toBe('general');
		expect(staff.find((t) => t.value === 'send')?.group).toBe('client');
		expect(staff.filter((t) => t.group === 'admin').map((t) => t.value)).toEqual([
			'kb',
			'meta',
			'settings',
			'test',
			'log'
		]);
		expect(agentTabs({}, []).some((t) => t.group)).toBe(false);
	});

	it('counts open requests and proposed notices as the badge, ignoring bad entries', () => {
		const view = {
			requests: [
				{ status: 'sent' },
				{ status: 'working' },
				{ status: 'published' },
				'junk',
				{ status: 'rejected' }
			],
			notices: [{ status: 'proposed' }, { status: 'approved' }, null]
		};
		expect(agentTabs(view, []).find((t) => t.value === 'requests')?.badge).toBe(3);
		expect(agentTabs({ requests: 'x' }, []).find((t) => t.value === 'requests')?.badge).toBe(0);
	});

	it('gives block tabs their block and the first credentials block', () => {
		const tabs = agentTabs({ number: {} }, [
			block('documenti', 'files'),
			block('k', 'credentials')
		]);
		expect(tabs.find((t) => t.value === 'documenti')?.block?.key).toBe('documenti');
		expect(tabs.find((t) => t.value === 'credentials')?.block?.key).toBe('k');
	});
});

describe('bar chart scale', () => {
	it.each([
		[[0, 3, 7], 8],
		[[13], 20],
		[[1], 4],
		[[0, 0], 4],
		[[99], 100],
		[[101], 200],
		[[3.2], 4],
		[[41], 100]
	])('values %j give the top %d', (values, top) => {
		expect(scaleTop(values as number[])).toBe(top);
	});

	it('falls back to whole steps of the tick count when no round top divides', () => {
		expect(scaleTop([7], 3)).toBe(9);
	});

	it('draws grid lines from the top down', () => {
		expect(gridValues(8)).toEqual([8, 6, 4, 2, 0]);
	});

	it.each([
		[0, 8, 1],
		[0.01, 8, 2.5],
		[4, 8, 50],
		[8, 8, 100]
	])('a value of %d under %d is %d %% high', (v, top, h) => {
		expect(barHeight(v, top)).toBe(h);
	});

	it.each([
		[0, []],
		[1, [0]],
		[2, [0, 1]],
		[7, [0, 3, 6]],
		[14, [0, 6, 13]]
	])('%d points label %j', (n, indices) => {
		expect(labelIndices(n)).toEqual(indices);
	});
});

describe('sparkline', () => {
	it('spreads points over the box and scales to the largest value', () => {
		expect(sparkPoints([0, 2, 4])).toEqual([
			[0, 29],
			[50, 16],
			[100, 3]
		]);
		expect(sparkPoints([0, 0])).toEqual([
			[0, 29],
			[100, 29]
		]);
	});
	it('draws nothing below two values', () => {
		expect(sparkPoints([5])).toEqual([]);
		expect(sparkPaths([5])).toEqual({ line: '', area: '' });
		expect(sparkPaths([1, 2, 3]).line).toMatch(/^M0,/);
	});
});

describe('activity', () => {
	const today = new Date(Date.UTC(2026, 2, 31, 10));
	const activity = [
		{ day: '2026-03-31', conversations: 5, handoffs: 1, bookings: 0, cost_micro_usd: 1_500_000 },
		{ day: '2026-03-20', conversations: 3, handoffs: 'x', bookings: 2 },
		{ day: '2026-03-15', conversations: 4 },
		{ day: 'yesterday', conversations: 100 },
		{ day: '2026-01-01', conversations: 100 },
		'junk'
	];
	const days = lastDays(activity, today);

	it('takes 35 days ending today, missing and bad days at 0', () => {
		expect(days).toHaveLength(35);
		expect(days[0]?.day).toBe('2026-02-25');
		expect(days[34]).toMatchObject({
			day: '2026-03-31',
			conversations: 5,
			cost_micro_usd: 1_500_000
		});
		expect(days.find((d) => d.day === '2026-03-20')?.handoffs).toBe(0);
		expect(days.reduce((s, d) => s + d.conversations, 0)).toBe(12);
		expect(lastDays('not a list', today).every((d) => d.conversations === 0)).toBe(true);
	});

	it.each([
		[7, 'conversations', { now: 5, before: 3, delta: 2, quiet: false }],
		[14, 'conversations', { now: 8, before: 4, delta: 4, quiet: false }],
		[35, 'conversations', { now: 12, before: null, delta: null, quiet: false }],
		[7, 'bookings', { now: 0, before: 2, delta: -2, quiet: false }],
		[14, 'handoffs', { now: 1, before: 0, delta: 1, quiet: false }],
		[35, 'handoffs', { now: 1, before: null, delta: null, quiet: false }]
	] as const)('period %d of %s', (period, metric, expected) => {
		expect(summarise(days, period, metric)).toMatchObject(expected);
		expect(summarise(days, period, metric).series).toHaveLength(period);
	});

	it('is quiet with nothing now and nothing before', () => {
		const none = lastDays([], today);
		expect(summarise(none, 7, 'bookings').quiet).toBe(true);
		expect(noActivity(none)).toBe(true);
		expect(noActivity(days)).toBe(false);
	});
});

describe('booking order', () => {
	const now = Date.parse('2026-03-31T12:00:00Z');
	const bookings = [
		{ id: 'past-late', starts_at: '2026-03-31T11:00:00Z' },
		{ id: 'future-offset', starts_at: '2026-03-31T14:30:00+02:00' }, // 12:30Z
		{ id: 'future-late', starts_at: '2026-03-31T13:00:00Z' },
		{ id: 'bad', starts_at: 'domani' },
		{ id: 'past-early', starts_at: '2026-03-30T09:00:00Z' },
		{ id: 'cancelled', starts_at: '2026-04-01T09:00:00Z', status: 'cancelled' },
		{ id: 'missing' }
	];
	it('puts the coming ones first by instant, then the past ones latest first, unparsable last', () => {
		expect(bookingsInOrder(bookings, now).map((b) => b.id)).toEqual([
			'future-offset',
			'future-late',
			'cancelled',
			'past-late',
			'past-early',
			'bad',
			'missing'
		]);
	});
	it('lists at most three next bookings, never cancelled ones or earlier today', () => {
		expect(nextBookings(bookings, now).map((b) => b.id)).toEqual(['future-offset', 'future-late']);
	});
});

describe('temporary ids', () => {
	it('differ within one second and one millisecond', () => {
		const at = 1_700_000_000_123;
		const ids = [tempId('s', at), tempId('s', at), tempId('ms', at), tempId('ms', at)];
		expect(new Set(ids).size).toBe(4);
		expect(ids.every(isTemp)).toBe(true);
		expect(ids[0]).toMatch(/^tmp-1700000000-/);
		expect(isTemp('r-1')).toBe(false);
	});
});
