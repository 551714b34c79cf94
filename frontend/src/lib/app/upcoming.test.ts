import { describe, expect, it } from 'vitest';
import type { CallRecord } from '$lib/calls/calls-api';
import { en } from '$lib/texts/en';
import { it as itDict } from '$lib/texts/it';
import { canJoin, matchModules, trialDate, upcomingCalls } from './home-logic';
import { archiveTags, actingCompany, pickCompany } from './shell-logic';

const NOW = Date.parse('2026-05-04T10:00:00Z');
const call = (id: string, minutesFromNow: number, extra: Partial<CallRecord> = {}): CallRecord => ({
	id,
	kind: 'scheduled',
	scheduledAt: (NOW + minutesFromNow * 60_000) / 1000,
	status: 'scheduled',
	mode: 'video',
	title: '',
	createdBy: { id: 'staff-1', name: 'Marta' },
	company: '42',
	startedAt: null,
	createdAt: NOW / 1000 - 86_400,
	invitees: [],
	...extra
});

describe('upcoming calls', () => {
	it('keeps scheduled calls up to three hours old, the first five', () => {
		const list = [
			call('old', -240),
			call('recent', -120),
			call('instant', 5, { kind: 'instant' }),
			call('a', 10),
			call('b', 20),
			call('c', 30),
			call('d', 40),
			call('e', 50)
		];
		expect(upcomingCalls(list, NOW).map((c) => c.id)).toEqual(['recent', 'a', 'b', 'c', 'd']);
	});

	it('leaves out appointments that were cancelled or have ended, keeps a live one', () => {
		const list = [
			call('cancelled', 30, { status: 'cancelled' }),
			call('ended', -30, { status: 'ended' }),
			call('missed', -30, { status: 'missed' }),
			call('live', -10, { status: 'live' }),
			call('waiting', 60)
		];
		expect(upcomingCalls(list, NOW).map((c) => c.id)).toEqual(['live', 'waiting']);
	});

	it.each([
		[20, 'scheduled', false],
		[14, 'scheduled', true],
		[-60, 'scheduled', true],
		[120, 'live', true]
	])('a call %i minutes ahead, %s: joinable %s', (minutes, status, expected) => {
		expect(canJoin(call('x', minutes, { status }), NOW)).toBe(expected);
	});
});

describe('greeting', () => {
	it.each([
		[11, 'Buongiorno, Ada!', 'Good morning, Ada!'],
		[12, 'Buongiorno, Ada!', 'Good afternoon, Ada!'],
		[13, 'Buon pomeriggio, Ada!', 'Good afternoon, Ada!'],
		[18, 'Buonasera, Ada!', 'Good evening, Ada!']
	])('at %i', (hour, itText, enText) => {
		expect(itDict.app.greeting(hour, 'Ada')).toBe(itText);
		expect(en.app.greeting(hour, 'Ada')).toBe(enText);
	});
});

describe('module search', () => {
	const modules = [
		{ id: 'progetto', label: '' },
		{ id: 'brand', label: 'Identità' },
		{ id: 'bandi', label: 'Contributi' }
	] as const;
	const names = {
		display: (m: (typeof modules)[number]) => m.label || itDict.modules[m.id].name,
		catalogue: (m: (typeof modules)[number]) => itDict.modules[m.id].name
	};
	it.each([
		['', ['progetto', 'brand', 'bandi']],
		['  BRAND ', ['brand']],
		['identit', ['brand']],
		['zzz', []],
		['o', ['progetto', 'bandi']]
	])('%j finds %j', (query, ids) => {
		expect(matchModules(modules, query, names, 'it').map((m) => m.id)).toEqual(ids);
	});
});

describe('dates and companies', () => {
	it('a trial end is the day at noon, with or without the year', () => {
		expect(trialDate('2026-12-31', 'it', true)).toBe('31 dicembre 2026');
		expect(trialDate('2026-12-31', 'en', false)).toBe('31 December');
	});

	it('builds the acting company from the staff list, or nothing for an unknown id', () => {
		const list = [
			null,
			{ id: 42, name: 'Rossi', logo: { url: 'https://l/r.png' }, color: '#abcdef' }
		];
		expect(actingCompany(list, '42')).toEqual({
			id: 'gid://shopify/Company/42',
			name: 'Rossi',
			logo: { url: 'https://l/r.png', alt: 'Rossi' },
			color: '#abcdef',
			colorSecondary: null
		});
		expect(actingCompany(list, '7')).toBeNull();
	});

	it('archive tags exist only with the archive module, empty texts dropped', () => {
		expect(archiveTags([{ id: 'brand' }], { label: 'X' }, 'Rossi')).toBeNull();
		expect(archiveTags([{ id: 'archivio' }], { label: '' }, 'Rossi')).toEqual(['Rossi']);
		expect(archiveTags([{ id: 'archivio' }], { label: 'Sito' }, 'Rossi')).toEqual([
			'Sito',
			'Rossi'
		]);
	});

	it('a remembered company the account no longer has selects the first', () => {
		const a = { id: 'a', name: 'A', logo: null, color: null, colorSecondary: null };
		const b = { ...a, id: 'b' };
		expect(pickCompany([a, b], 'b')).toBe(b);
		expect(pickCompany([a, b], 'gone')).toBe(a);
		expect(pickCompany([], 'a')).toBeNull();
	});
});
