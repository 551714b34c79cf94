import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { JsonStore, StoreRegistry } from './json-store';
import {
	jsonReply,
	MemoryFiles,
	MemorySecret,
	scriptedHttp,
	textReply,
	type Reply
} from '$lib/shell/testing';
import { TokenManager } from './token-manager';
import {
	FileTokenStore,
	KEYCHAIN_MOVE_LIMIT_MS,
	KeychainTokenStore,
	type StoredToken
} from './tokens';

const NOW = 1_800_000_000_000;
const CLIENT = 'client-1';
const PATH = 'stores/account.json';

const token = (over: Partial<StoredToken> = {}): StoredToken => ({
	accessToken: 'at-1',
	refreshToken: 'rt-1',
	expiresAt: NOW + 3_600_000,
	clientId: CLIENT,
	...over
});

function setup(replies: Reply[] = [], files = new MemoryFiles(), secret = new MemorySecret()) {
	const registry = new StoreRegistry(files, () => NOW);
	const store = new JsonStore('account.json', registry);
	const tokenStore = new KeychainTokenStore(store, CLIENT, secret);
	const { http, sent } = scriptedHttp(replies);
	const manager = new TokenManager(tokenStore, {
		http,
		accountOrigin: 'https://account.test',
		clientId: CLIENT,
		now: () => NOW
	});
	return { files, secret, store, tokenStore, manager, sent };
}

const fileJson = (files: MemoryFiles) => JSON.parse(files.files.get(PATH) ?? '{}');

beforeEach(() => {
	vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('renewal window', () => {
	it.each([
		['119 s left: renewed', 119_000, true],
		['121 s left: kept', 121_000, false]
	])('%s', async (_name, left, renews) => {
		const { manager, sent } = setup([jsonReply(200, { access_token: 'at-2', expires_in: 600 })]);
		await manager.saveToken(token({ expiresAt: NOW + left }));
		expect(await manager.getAccessToken()).toBe(renews ? 'at-2' : 'at-1');
		expect(sent.length).toBe(renews ? 1 : 0);
	});

	it('sends the refresh form in order to the token endpoint', async () => {
		const { manager, sent } = setup([jsonReply(200, { access_token: 'at-2' })]);
		await manager.saveToken(token({ expiresAt: 0, clientId: 'own-client' }));
		await manager.getAccessToken();
		expect(sent[0]).toMatchObject({
			url: 'https://account.test/authentication/oauth/token',
			method: 'POST',
			headers: { 'content-type': 'application/x-www-form-urlencoded' },
			body: 'grant_type=refresh_token&client_id=own-client&refresh_token=rt-1'
		});
	});

	it('three callers at once share one refresh request', async () => {
		const { manager, sent } = setup([jsonReply(200, { access_token: 'at-2' })]);
		await manager.saveToken(token({ expiresAt: 0 }));
		const answers = await Promise.all([
			manager.getAccessToken(),
			manager.getAccessToken(),
			manager.forceRefresh()
		]);
		expect(answers).toEqual(['at-2', 'at-2', 'at-2']);
		expect(sent.length).toBe(1);
	});

	it('keeps the old refresh and id tokens when the answer lacks them and lasts 3600 s by default', async () => {
		const { manager, files, secret } = setup([jsonReply(200, { access_token: 'at-2' })]);
		await manager.saveToken(token({ expiresAt: 0, idToken: 'id-1' }));
		await manager.getAccessToken();
		expect(JSON.parse(secret.value!)).toEqual({ accessToken: 'at-2', refreshToken: 'rt-1' });
		expect(fileJson(files).token).toEqual({
			expiresAt: NOW + 3_600_000,
			idToken: 'id-1',
			clientId: CLIENT,
			secrets: 'keychain'
		});
	});
});

describe('refresh failures', () => {
	it.each<[string, Reply, string, boolean]>([
		['no network', new TypeError('connection refused'), 'network_unavailable', true],
		['server error', textReply(502, 'bad gateway'), 'shopify_unavailable', true],
		['body not JSON', textReply(200, '<html>'), 'shopify_unavailable', true],
		['invalid_grant 400', jsonReply(400, { error: 'invalid_grant' }), 'session_expired', false],
		[
			'unsupported_grant_type 401',
			jsonReply(401, { error: 'unsupported_grant_type' }),
			'session_expired',
			false
		],
		[
			'invalid_request 400',
			jsonReply(400, { error: 'invalid_request' }),
			'shopify_unavailable',
			true
		],
		[
			'success without access token',
			jsonReply(200, { expires_in: 60 }),
			'shopify_unavailable',
			true
		]
	])('%s', async (_name, reply, kind, kept) => {
		const { manager } = setup([reply]);
		await manager.saveToken(token({ expiresAt: 0 }));
		expect(await manager.getAccessToken()).toBeNull();
		expect(manager.getLastFailure()).toEqual({ kind });
		expect(await manager.hasSession()).toBe(kept);
	});

	it('a refused refresh token clears the store and runs every auth-lost handler', async () => {
		const { manager, files, secret } = setup([jsonReply(400, { error: 'invalid_grant' })]);
		await manager.saveToken(token({ expiresAt: 0 }));
		const calls: string[] = [];
		manager.onAuthLost(() => {
			throw new Error('broken handler');
		});
		manager.onAuthLost(() => calls.push('second'));
		await manager.getAccessToken();
		expect(calls).toEqual(['second']);
		expect(fileJson(files).token).toBeUndefined();
		expect(secret.value).toBeNull();
		expect(console.warn).toHaveBeenCalledWith('onAuthLost handler failed', expect.any(Error));
	});

	it('a refused refresh token uses the newer token another window stored instead of signing out', async () => {
		const { manager, files, secret, sent } = setup([jsonReply(400, { error: 'invalid_grant' })]);
		await manager.saveToken(token({ expiresAt: 0 }));
		// Another window renewed first: it wrote a new pair and expiry.
		secret.value = JSON.stringify({ accessToken: 'at-9', refreshToken: 'rt-9' });
		files.files.set(
			PATH,
			JSON.stringify({
				token: { expiresAt: NOW + 3_600_000, clientId: CLIENT, secrets: 'keychain' }
			})
		);
		const lost = vi.fn();
		manager.onAuthLost(lost);
		expect(await manager.getAccessToken()).toBe('at-9');
		expect(manager.getLastFailure()).toBeNull();
		expect(lost).not.toHaveBeenCalled();
		expect(await manager.hasSession()).toBe(true);
		expect(secret.value).toContain('rt-9');
		expect(sent.length).toBe(1);
	});

	it('saveToken clears the last failure', async () => {
		const { manager } = setup([new TypeError('offline')]);
		await manager.saveToken(token({ expiresAt: 0 }));
		await manager.getAccessToken();
		expect(manager.getLastFailure()).not.toBeNull();
		await manager.saveToken(token());
		expect(manager.getLastFailure()).toBeNull();
	});
});

describe('loading and saving', () => {
	it('a failed read is not remembered', async () => {
		const files = new MemoryFiles();
		files.files.set(PATH, JSON.stringify({ token: token() }));
		files.failRead = true;
		const { manager } = setup([], files);
		await expect(manager.getAccessToken()).rejects.toThrow();
		files.failRead = false;
		expect(await manager.getAccessToken()).toBe('at-1');
	});

	it('a failed store write is retried on the next use', async () => {
		const { manager, files } = setup();
		await manager.getAccessToken();
		files.failWrite = true;
		await manager.saveToken(token());
		expect(console.warn).toHaveBeenCalledWith(
			'Token could not be saved; retrying on next use',
			expect.any(Error)
		);
		files.failWrite = false;
		expect(await manager.getAccessToken()).toBe('at-1');
		expect(fileJson(files).token).toMatchObject({ secrets: 'keychain' });
	});

	it('no stored token answers nothing and sends nothing', async () => {
		const { manager, sent } = setup();
		expect(await manager.getAccessToken()).toBeNull();
		expect(await manager.forceRefresh()).toBeNull();
		expect(await manager.hasSession()).toBe(false);
		expect(sent).toEqual([]);
	});
});

describe('keychain token store', () => {
	it('keeps the file form while the keychain is unavailable and moves it once the keychain works', async () => {
		const { tokenStore, files, secret } = setup();
		secret.available = false;
		await tokenStore.write(token());
		expect(fileJson(files).token).toEqual(token());
		secret.available = true;
		expect(await tokenStore.read()).toEqual(token());
		expect(fileJson(files).token).toEqual({
			expiresAt: token().expiresAt,
			clientId: CLIENT,
			secrets: 'keychain'
		});
		expect(JSON.parse(secret.value!)).toEqual({ accessToken: 'at-1', refreshToken: 'rt-1' });
	});

	it.each([
		['text that is not JSON', 'not json'],
		['no refresh token', JSON.stringify({ accessToken: 'a', refreshToken: '' })],
		['nothing stored', null]
	])('a keychain item with %s reads as no session', async (_name, value) => {
		const files = new MemoryFiles();
		files.files.set(
			PATH,
			JSON.stringify({ token: { expiresAt: 1, clientId: CLIENT, secrets: 'keychain' } })
		);
		const secret = new MemorySecret();
		secret.value = value;
		const { tokenStore } = setup([], files, secret);
		expect(await tokenStore.read()).toBeNull();
	});

	it('a failing keychain read fails the read', async () => {
		const files = new MemoryFiles();
		files.files.set(PATH, JSON.stringify({ token: { expiresAt: 1, secrets: 'keychain' } }));
		const secret = new MemorySecret();
		secret.available = false;
		const { tokenStore } = setup([], files, secret);
		await expect(tokenStore.read()).rejects.toThrow('keychain locked');
	});

	it('remove clears both places; a keychain failure is only logged', async () => {
		const { tokenStore, files, secret } = setup();
		await tokenStore.write(token());
		secret.available = false;
		await tokenStore.remove();
		expect(fileJson(files).token).toBeUndefined();
		expect(console.warn).toHaveBeenCalledWith(
			'The keychain entry could not be removed',
			expect.any(Error)
		);
	});

	it('a keychain that does not answer in time leaves the file form, also when it answers late', async () => {
		vi.useFakeTimers();
		try {
			let answer: () => void = () => undefined;
			const slow = new MemorySecret();
			slow.set = (value: string) =>
				new Promise<void>((resolve) => {
					answer = () => {
						slow.value = value;
						resolve();
					};
				});
			const files = new MemoryFiles();
			files.files.set(PATH, JSON.stringify({ token: token() }));
			const { tokenStore } = setup([], files, slow);
			const read = tokenStore.read();
			await vi.advanceTimersByTimeAsync(KEYCHAIN_MOVE_LIMIT_MS);
			expect(await read).toEqual(token());
			expect(console.warn).toHaveBeenCalledWith(
				'Keychain unavailable, the token stays in the file',
				expect.any(Error)
			);
			answer();
			await vi.advanceTimersByTimeAsync(0);
			expect(fileJson(files).token).toEqual(token());
		} finally {
			vi.useRealTimers();
		}
	});

	it('remove clears the keychain entry even when the file cannot be written', async () => {
		const { tokenStore, files, secret } = setup();
		await tokenStore.write(token());
		files.failWrite = true;
		await expect(tokenStore.remove()).rejects.toThrow('disk full');
		expect(secret.value).toBeNull();
	});

	it('the file store keeps the whole token and fills in the configured client id', async () => {
		const files = new MemoryFiles();
		const store = new JsonStore('account.json', new StoreRegistry(files));
		const fileStore = new FileTokenStore(store, CLIENT);
		const { clientId: _c, ...withoutClient } = token();
		await store.set('token', withoutClient);
		expect(await fileStore.read()).toEqual(token());
	});
});
