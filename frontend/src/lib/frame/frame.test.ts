import { afterEach, describe, expect, it, vi } from 'vitest';
import { scriptedHttp } from '$lib/shell/testing';
import {
	describeErrorEvent,
	describeFailure,
	ErrorReporter,
	splitCrashReport
} from './error-reporter';
import { callIdOf, handleLaunchUrls, keepsContextMenu } from './launch-links';
import { pageTitleKey } from './page-title';
import { decideStart, type StartDeps } from './start-routing';
import { HourlyCheck, type UpdateOffer } from './updater';

afterEach(() => vi.restoreAllMocks());

function reporter(opts: { inShell?: boolean; token?: string | null } = {}) {
	let now = 1_000_000;
	const { http, sent, queue } = scriptedHttp();
	const ok = () =>
		queue.push(...Array.from({ length: 30 }, () => new Response(null, { status: 204 })));
	ok();
	const r = new ErrorReporter({
		inShell: () => opts.inShell ?? true,
		http,
		apiBase: () => 'https://api.test/app',
		accessToken: async () => (opts.token === undefined ? 'tok' : opts.token),
		appVersion: async () => '0.0.53',
		osText: async () => {
			throw new Error('no os');
		},
		location: () => ({ pathname: '/app', search: '?company=7&as=42' }),
		now: () => now
	});
	return { r, sent, advance: (ms: number) => (now += ms) };
}

describe('error reporter', () => {
	it('sends the report with members in order, bearer token and company from the query', async () => {
		const { r, sent } = reporter();
		await r.reportError('web', 'Error: boom', 'at x');
		expect(sent[0]!.url).toBe('https://api.test/app/errors');
		expect(sent[0]!.headers).toEqual({
			'Content-Type': 'application/json',
			Authorization: 'Bearer tok'
		});
		expect(Object.entries(JSON.parse(sent[0]!.body!))).toEqual([
			['source', 'web'],
			['message', 'Error: boom'],
			['stack', 'at x'],
			['version', '0.0.53'],
			['os', ''],
			['route', '/app'],
			['company', '42']
		]);
	});

	it('goes without Authorization before sign-in, and sends nothing outside the shell', async () => {
		const before = reporter({ token: null });
		await before.r.reportError('web', 'x');
		expect(before.sent[0]!.headers).not.toHaveProperty('Authorization');
		const outside = reporter({ inShell: false });
		await outside.r.reportError('web', 'x');
		expect(outside.sent).toEqual([]);
	});

	it.each([
		'ResizeObserver loop limit exceeded',
		'Error: AbortError: gone',
		'TypeError: Failed to fetch',
		'typeerror: load failed',
		'TypeError: NetworkError when attempting',
		'Error: quilo-api answered 401',
		''
	])('never reports %j', async (message) => {
		const { r, sent } = reporter();
		await r.reportError('web', message);
		expect(sent).toEqual([]);
	});

	it('sends one message again after 10 minutes, not after 9', async () => {
		const { r, sent, advance } = reporter();
		await r.reportError('web', 'same');
		advance(9 * 60_000);
		await r.reportError('web', 'same');
		expect(sent).toHaveLength(1);
		advance(2 * 60_000);
		await r.reportError('web', 'same');
		expect(sent).toHaveLength(2);
	});

	it('two reports of one message at once send one request; the 21st message is not sent', async () => {
		const { r, sent } = reporter();
		await Promise.all([r.reportError('web', 'twin'), r.reportError('web', 'twin')]);
		expect(sent).toHaveLength(1);
		for (let i = 0; i < 25; i++) await r.reportError('web', `m${i}`);
		expect(sent).toHaveLength(20);
	});

	it('a crash report of one line sends an empty stack; an empty one sends nothing', async () => {
		const { r, sent } = reporter();
		await r.sendCrashReport(async () => 'panicked at main.cpp');
		await r.sendCrashReport(async () => null);
		await r.sendCrashReport(async () => {
			throw 'no command';
		});
		expect(sent).toHaveLength(1);
		expect(JSON.parse(sent[0]!.body!)).toMatchObject({
			source: 'native',
			message: 'panicked at main.cpp',
			stack: ''
		});
		expect(splitCrashReport('a\nb\nc')).toEqual({ message: 'a', stack: 'b\nc' });
	});

	it('turns failures into message and stack', () => {
		const error = new TypeError('bad');
		expect(describeFailure(error)).toEqual({ message: 'TypeError: bad', stack: error.stack });
		expect(describeFailure(42)).toEqual({ message: '42' });
		expect(
			describeErrorEvent({ message: 'Script error', filename: 'a.js', lineno: 3, colno: 9 })
		).toEqual({
			message: 'Script error',
			stack: 'at a.js:3:9'
		});
		expect(describeErrorEvent({ message: 'x' })).toEqual({ message: 'x' });
	});

	it('a failing request is swallowed', async () => {
		const { http } = scriptedHttp([new TypeError('offline')]);
		const r = new ErrorReporter({
			inShell: () => true,
			http,
			apiBase: () => '',
			accessToken: async () => null,
			appVersion: async () => '',
			osText: async () => '',
			location: () => ({ pathname: '/', search: '' })
		});
		await expect(r.reportError('web', 'x')).resolves.toBeUndefined();
	});
});

describe('start routing', () => {
	const deps = (over: Partial<StartDeps>): StartDeps => ({
		account: async () => null,
		isAdmin: async () => false,
		lastFailure: () => null,
		hasSession: async () => false,
		...over
	});
	it.each<[string, Partial<StartDeps>, unknown]>([
		['customer', { account: async () => ({}) }, { go: '/app' }],
		['staff', { account: async () => ({}), isAdmin: async () => true }, { go: '/admin' }],
		[
			'staff whose me fails',
			{
				account: async () => ({}),
				isAdmin: async () => {
					throw new Error('x');
				}
			},
			{ go: '/app' }
		],
		['no session', {}, { go: '/login' }],
		[
			'expired session',
			{ hasSession: async () => true, lastFailure: () => ({ kind: 'session_expired' }) },
			{ go: '/login' }
		],
		[
			'network failure with a session',
			{ hasSession: async () => true, lastFailure: () => ({ kind: 'network_unavailable' }) },
			{ offline: { kind: 'network_unavailable' } }
		],
		[
			'account lookup failed with a session',
			{
				account: async () => {
					throw new Error('graphql');
				},
				hasSession: async () => true
			},
			{ offline: null }
		],
		[
			'unreadable store',
			{
				hasSession: async () => {
					throw new Error('io');
				}
			},
			{ offline: null }
		]
	])('%s', async (_name, over, want) => {
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		expect(await decideStart(deps(over))).toEqual(want);
	});
});

describe('launch links', () => {
	const REDIRECT = 'shop.1.app://callback';
	it('hands callback URLs to the sign-in flow in order and ignores other links', async () => {
		const seen: string[] = [];
		const opened: string[] = [];
		await handleLaunchUrls(
			{
				redirectUri: REDIRECT,
				handleCallback: async (u) => void seen.push(u),
				openCall: async (id) => void opened.push(id)
			},
			[
				`${REDIRECT}?code=1`,
				'shop.1.app://anything?x',
				'nonsense',
				'quilo://open/x?call=0f8fad5b-d9cb-469f-a165-70867728950e',
				'quilo://open/x?call=0F8FAD5B-D9CB-469F-A165-70867728950E'
			]
		);
		expect(seen).toEqual([`${REDIRECT}?code=1`, 'shop.1.app://anything?x']);
		expect(opened).toEqual(['0f8fad5b-d9cb-469f-a165-70867728950e']);
	});

	it('an empty or absent list does nothing', async () => {
		const handleCallback = vi.fn();
		await handleLaunchUrls({ redirectUri: REDIRECT, handleCallback }, null);
		await handleLaunchUrls({ redirectUri: REDIRECT, handleCallback }, []);
		expect(handleCallback).not.toHaveBeenCalled();
	});

	it.each([
		['x://h/p?call=0f8fad5b-d9cb-469f-a165-70867728950e', '0f8fad5b-d9cb-469f-a165-70867728950e'],
		['x://h/p?call=0f8fad5b-d9cb-469f-a165-70867728950', null],
		['x://h/p?other=1', null]
	])('call id of %s', (url, id) => {
		expect(callIdOf(url)).toBe(id);
	});

	it('a failing call link is logged and ignored', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		await handleLaunchUrls(
			{
				redirectUri: REDIRECT,
				handleCallback: async () => undefined,
				openCall: async () => {
					throw new Error('404');
				}
			},
			['x://h/p?call=0f8fad5b-d9cb-469f-a165-70867728950e']
		);
		expect(warn).toHaveBeenCalledWith('Deep link: could not open the call', expect.any(Error));
	});

	it('keeps the context menu only on fields, editable elements and selections', () => {
		document.body.innerHTML =
			'<input id="i"><textarea id="t"></textarea><div contenteditable="" id="e"><b id="eb">x</b></div><div contenteditable="false" id="f"></div><p id="p"></p>';
		const el = (id: string) => document.getElementById(id);
		expect(keepsContextMenu(el('i'), '')).toBe(true);
		expect(keepsContextMenu(el('t'), '')).toBe(true);
		expect(keepsContextMenu(el('eb'), '')).toBe(true);
		expect(keepsContextMenu(el('f'), '')).toBe(false);
		expect(keepsContextMenu(el('p'), '')).toBe(false);
		expect(keepsContextMenu(el('p'), 'selected')).toBe(true);
	});
});

describe('hourly update check', () => {
	function offer(version: string, install: () => Promise<void>): UpdateOffer {
		return { version, currentVersion: '0.0.53', downloadAndInstall: install };
	}

	it('announces a version once; after a failed install the next check announces it again', async () => {
		const announced: Array<[string, () => Promise<void>]> = [];
		const failures: string[] = [];
		let installResult: Promise<void> = Promise.reject(new Error('signature'));
		installResult.catch(() => undefined);
		const check = new HourlyCheck({
			updater: {
				check: async () => offer('0.0.54', () => installResult),
				restart: async () => undefined
			},
			announce: (v, install) => announced.push([v, install]),
			installing: () => ({ fail: (m) => failures.push(m) })
		});
		await check.run();
		await check.run();
		expect(announced.map(([v]) => v)).toEqual(['0.0.54']);
		await announced[0]![1]();
		expect(failures).toEqual(['signature']);
		installResult = Promise.resolve();
		await check.run();
		expect(announced).toHaveLength(2);
	});

	it('a failing check is only a warning', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		const announce = vi.fn();
		const check = new HourlyCheck({
			updater: {
				check: async () => {
					throw 'offline';
				},
				restart: async () => undefined
			},
			announce,
			installing: () => ({ fail: () => undefined })
		});
		await check.run();
		expect(announce).not.toHaveBeenCalled();
		expect(warn).toHaveBeenCalledWith('Hourly update check failed', 'offline');
	});

	it('no offer does nothing', async () => {
		const announce = vi.fn();
		const check = new HourlyCheck({
			updater: { check: async () => null, restart: async () => undefined },
			announce,
			installing: () => ({ fail: () => undefined })
		});
		await check.run();
		expect(announce).not.toHaveBeenCalled();
	});
});

describe('page titles', () => {
	it.each([
		['/', 200, false, 'start'],
		['/login', 200, false, 'login'],
		['/app', 200, false, 'app'],
		['/admin', 200, false, 'admin'],
		['/call', 200, false, 'call'],
		['/preview', 200, false, 'preview'],
		['/app/[module]', 200, false, 'app'],
		[null, 404, true, 'notFound'],
		['/app', 500, true, 'error']
	] as const)('route %s (status %i, failed %s) is titled %s', (route, status, failed, key) => {
		expect(pageTitleKey(route, status, failed)).toBe(key);
	});
});
