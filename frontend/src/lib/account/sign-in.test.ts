import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { JsonStore, StoreRegistry } from './json-store';
import { authorizationUrl, base64url, codeChallenge, decodeIdToken, randomText } from './pkce';
import { AuthError, isCallbackUrl, PENDING_KEY, SignInFlow, type PendingAuth } from './sign-in';
import { jsonReply, MemoryFiles, scriptedHttp, textReply, type Reply } from '$lib/shell/testing';
import type { StoredToken } from './tokens';

const REDIRECT = 'shop.68419305217.app://callback';
const NOW = 1_800_000_000_000;

const idToken = (claims: object) =>
	`${base64url(new TextEncoder().encode('{"alg":"none"}'))}.${base64url(new TextEncoder().encode(JSON.stringify(claims)))}.`;

function setup(replies: Reply[] = [], opts: { session?: boolean; openFails?: boolean } = {}) {
	let now = NOW;
	const files = new MemoryFiles();
	const store = new JsonStore('account.json', new StoreRegistry(files));
	const { http, sent, queue } = scriptedHttp(replies);
	const saved: StoredToken[] = [];
	const timers: Array<() => void> = [];
	const opened: Array<[string, string]> = [];
	const closeWindow = vi.fn(async () => null);
	const flow = new SignInFlow({
		store,
		http,
		accountOrigin: 'https://account.test',
		clientId: 'client-1',
		redirectUri: REDIRECT,
		callbackScheme: 'shop.68419305217.app',
		saveToken: async (t) => void saved.push(t),
		hasSession: async () => opts.session ?? false,
		openWindow: async (url, scheme) => {
			if (opts.openFails) throw 'window refused';
			opened.push([url, scheme]);
			return null;
		},
		closeWindow,
		now: () => now,
		setTimer: (fn) => timers.push(fn),
		clearTimer: () => undefined
	});
	return {
		flow,
		store,
		sent,
		queue,
		saved,
		timers,
		opened,
		closeWindow,
		advance: (ms: number) => (now += ms)
	};
}

async function started(replies: Reply[] = [], opts = {}) {
	const s = setup(replies, opts);
	await s.flow.startLogin();
	const pending = (await s.store.get<PendingAuth>(PENDING_KEY))!;
	const callback = (q: Record<string, string>) => `${REDIRECT}?${new URLSearchParams(q)}`;
	return { ...s, pending, callback };
}

beforeEach(() => {
	vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('PKCE values', () => {
	it('draws state, nonce and verifier of the right lengths in base64url', () => {
		for (const [bytes, chars] of [
			[32, 43],
			[16, 22]
		] as const) {
			const value = randomText(bytes);
			expect(value).toMatch(new RegExp(`^[A-Za-z0-9_-]{${chars}}$`));
		}
		expect(randomText(32)).not.toBe(randomText(32));
	});

	it('computes the S256 challenge of the standard example', async () => {
		expect(await codeChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
			'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM'
		);
	});

	it('builds the authorisation URL with parameters in order', () => {
		const url = authorizationUrl({
			authorizeUrl: 'https://account.test/authentication/oauth/authorize',
			clientId: 'c',
			redirectUri: REDIRECT,
			state: 's',
			nonce: 'n',
			challenge: 'ch'
		});
		expect([...new URL(url).searchParams.keys()]).toEqual([
			'scope',
			'client_id',
			'response_type',
			'redirect_uri',
			'state',
			'nonce',
			'code_challenge',
			'code_challenge_method'
		]);
		expect(new URL(url).searchParams.get('scope')).toBe('openid email customer-account-api:full');
	});

	it('decodes identity tokens and refuses broken ones', () => {
		expect(decodeIdToken(idToken({ nonce: 'ü' })).nonce).toBe('ü');
		expect(() => decodeIdToken('abc')).toThrow();
		expect(() => decodeIdToken('a.!!!.c')).toThrow();
	});
});

describe('startLogin', () => {
	it('stores the pending sign-in and opens the window on the authorisation URL', async () => {
		const { flow, pending, opened, timers } = await started();
		expect(flow.status).toBe('awaiting');
		expect(pending).toMatchObject({ redirectUri: REDIRECT, clientId: 'client-1', createdAt: NOW });
		const url = new URL(opened[0]![0]);
		expect(url.origin + url.pathname).toBe('https://account.test/authentication/oauth/authorize');
		expect(url.searchParams.get('state')).toBe(pending.state);
		expect(url.searchParams.get('code_challenge')).toBe(await codeChallenge(pending.codeVerifier));
		expect(opened[0]![1]).toBe('shop.68419305217.app');
		expect(timers).toHaveLength(1);
	});

	it('a window that cannot open is BROWSER_OPEN_FAILED', async () => {
		const { flow } = await started([], { openFails: true });
		expect(flow.status).toBe('error');
		expect(flow.error).toMatchObject({ code: 'BROWSER_OPEN_FAILED', detail: 'window refused' });
	});

	it('the time-out closes the window, shows TIMEOUT and keeps the pending sign-in', async () => {
		const { flow, timers, closeWindow, store } = await started();
		timers[0]!();
		expect(flow.error?.code).toBe('TIMEOUT');
		expect(closeWindow).toHaveBeenCalled();
		expect(await store.get(PENDING_KEY)).toBeDefined();
	});

	it('closing the window while awaiting goes back to idle and drops the pending sign-in', async () => {
		const { flow, store } = await started();
		flow.windowClosed();
		await vi.waitFor(() => expect(flow.status).toBe('idle'));
		expect(flow.error).toBeNull();
		expect(await store.get(PENDING_KEY)).toBeUndefined();
	});
});

describe('handleCallback checks, in order', () => {
	const ok = (nonce: string) =>
		jsonReply(200, {
			access_token: 'at',
			refresh_token: 'rt',
			expires_in: 60,
			id_token: idToken({ nonce })
		});

	it('succeeds, exchanges the code with the verifier and saves the token', async () => {
		const s = await started();
		s.queue.push(ok(s.pending.nonce));
		expect(await s.flow.handleCallback(s.callback({ code: 'c1', state: s.pending.state }))).toBe(
			true
		);
		expect(s.flow.status).toBe('signed-in');
		expect(s.saved[0]).toMatchObject({
			accessToken: 'at',
			refreshToken: 'rt',
			expiresAt: NOW + 60_000,
			clientId: 'client-1'
		});
		expect(await s.store.get(PENDING_KEY)).toBeUndefined();
	});

	it('sends the exchange form in order', async () => {
		const s = setup();
		await s.flow.startLogin();
		const pending = (await s.store.get<PendingAuth>(PENDING_KEY))!;
		s.queue.push(ok(pending.nonce));
		await s.flow.handleCallback(`${REDIRECT}?code=c%2F1&state=${pending.state}`);
		expect(s.sent[0]!.body).toBe(
			`grant_type=authorization_code&client_id=client-1&redirect_uri=${encodeURIComponent(REDIRECT)}&code=c%2F1&code_verifier=${pending.codeVerifier}`
		);
	});

	type Case = [string, (p: PendingAuth) => string, Reply[], string, boolean];
	const cases: Case[] = [
		['unparseable URL', () => 'not a url', [], 'STATE_MISMATCH', true],
		[
			'another scheme',
			(p) => `https://callback?state=${p.state}&code=c`,
			[],
			'STATE_MISMATCH',
			true
		],
		[
			'the scheme with a path',
			(p) => `${REDIRECT}/x?state=${p.state}&code=c`,
			[],
			'STATE_MISMATCH',
			true
		],
		['access_denied', () => `${REDIRECT}?error=access_denied`, [], 'OAUTH_DENIED', true],
		[
			'another error',
			() => `${REDIRECT}?error=server_error&error_description=boom`,
			[],
			'OAUTH_ERROR',
			true
		],
		['state differs', () => `${REDIRECT}?state=other&code=c`, [], 'STATE_MISMATCH', true],
		['no code', (p) => `${REDIRECT}?state=${p.state}`, [], 'OAUTH_ERROR', true],
		[
			'network failure',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[new TypeError('offline')],
			'NETWORK_UNAVAILABLE',
			false
		],
		[
			'server error',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[textReply(503, '')],
			'SHOPIFY_UNAVAILABLE',
			false
		],
		[
			'unreadable body',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[textReply(200, '<html>')],
			'SHOPIFY_UNAVAILABLE',
			false
		],
		[
			'invalid_client',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[jsonReply(401, { error: 'invalid_client' })],
			'CLIENT_MISCONFIGURED',
			false
		],
		[
			'invalid_request',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[jsonReply(400, { error: 'invalid_request' })],
			'CLIENT_MISCONFIGURED',
			false
		],
		[
			'code refused',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[jsonReply(400, { error: 'invalid_grant' })],
			'CODE_EXCHANGE_FAILED',
			false
		],
		[
			'no access token',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[jsonReply(200, {})],
			'CODE_EXCHANGE_FAILED',
			false
		],
		[
			'nonce of another sign-in',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[ok('other')],
			'NONCE_MISMATCH',
			false
		],
		[
			'undecodable id token',
			(p) => `${REDIRECT}?state=${p.state}&code=c`,
			[jsonReply(200, { access_token: 'a', id_token: 'x.%%%.y' })],
			'NONCE_MISMATCH',
			false
		]
	];
	it.each(cases)('%s', async (_name, url, replies, code, pendingKept) => {
		const s = setup();
		await s.flow.startLogin();
		const pending = (await s.store.get<PendingAuth>(PENDING_KEY))!;
		s.queue.push(...replies);
		expect(await s.flow.handleCallback(url(pending))).toBe(false);
		expect(s.flow.status).toBe('error');
		expect(s.flow.error).toBeInstanceOf(AuthError);
		expect(s.flow.error?.code).toBe(code);
		expect((await s.store.get(PENDING_KEY)) !== undefined).toBe(pendingKept);
		expect(s.saved).toEqual([]);
	});

	it('an answer without an id token skips the nonce check; without refresh token saves it empty', async () => {
		const s = setup();
		await s.flow.startLogin();
		const pending = (await s.store.get<PendingAuth>(PENDING_KEY))!;
		s.queue.push(...[jsonReply(200, { access_token: 'a' })]);
		expect(await s.flow.handleCallback(`${REDIRECT}?state=${pending.state}&code=c`)).toBe(true);
		expect(s.saved[0]).toMatchObject({ refreshToken: '', expiresAt: NOW + 3_600_000 });
	});

	it('a callback after 10 min 1 s is STATE_EXPIRED and removes the pending sign-in', async () => {
		const s = await started();
		s.advance(601_000);
		expect(await s.flow.handleCallback(s.callback({ code: 'c', state: s.pending.state }))).toBe(
			false
		);
		expect(s.flow.error).toMatchObject({
			code: 'STATE_EXPIRED',
			detail: 'The login attempt timed out'
		});
		expect(await s.store.get(PENDING_KEY)).toBeUndefined();
	});

	it('no pending sign-in with a stored session counts as signed in', async () => {
		const s = setup([], { session: true });
		expect(await s.flow.handleCallback(`${REDIRECT}?code=c&state=s`)).toBe(true);
		expect(s.flow.status).toBe('signed-in');
	});

	it('no pending sign-in without a session is STATE_EXPIRED', async () => {
		const s = setup();
		expect(await s.flow.handleCallback(`${REDIRECT}?code=c&state=s`)).toBe(false);
		expect(s.flow.error).toMatchObject({
			code: 'STATE_EXPIRED',
			detail: 'No login was in progress'
		});
	});

	it('a callback after the time-out is checked normally within the 10 minutes', async () => {
		const s = await started();
		s.timers[0]!();
		s.queue.push(...[ok(s.pending.nonce)]);
		expect(await s.flow.handleCallback(s.callback({ code: 'c', state: s.pending.state }))).toBe(
			true
		);
	});
});

describe('isCallbackUrl', () => {
	it.each([
		[`${REDIRECT}?code=1`, true],
		[`${REDIRECT}`, true],
		['shop.68419305217.app://other?x', true],
		['shop.68419305217.app://callback/path', false],
		['shop.1.app://callback', false],
		['::', false]
	])('%s', (url, want) => {
		expect(isCallbackUrl(url, REDIRECT)).toBe(want);
	});
});
