import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccountService, buildAccount } from './account-service';
import { CustomerApiError, QuiloApiError } from './errors';
import { StoreRegistry } from './json-store';
import {
	jsonReply,
	MemoryFiles,
	MemorySecret,
	scriptedHttp,
	textReply,
	type Reply
} from '$lib/shell/testing';

const NOW = 1_800_000_000_000;
const GRAPHQL = 'https://shop.test/account/customer/api/2026-10/graphql';

async function setup(
	replies: Reply[],
	opts: { signedIn?: boolean; acting?: Record<string, string>; secret?: MemorySecret } = {}
) {
	const files = new MemoryFiles();
	const { http, sent } = scriptedHttp(replies);
	const sleeps: number[] = [];
	const replaced: string[] = [];
	const service = new AccountService({
		registry: new StoreRegistry(files, () => NOW),
		secret: opts.secret ?? new MemorySecret(),
		http,
		apiBase: () => 'https://api.test/app',
		accountOrigin: 'https://account.test',
		graphqlEndpoint: GRAPHQL,
		clientId: 'client-1',
		metafieldNamespace: 'quilo',
		actingHeaders: () => opts.acting ?? {},
		replacePage: (p) => void replaced.push(p),
		now: () => NOW,
		sleep: async (ms) => void sleeps.push(ms)
	});
	if (opts.signedIn !== false) {
		await service.saveToken({
			accessToken: 'at-1',
			refreshToken: 'rt-1',
			expiresAt: NOW + 3_600_000
		});
	}
	return { service, sent, sleeps, replaced, files };
}

const customer = (nodes: unknown[]) =>
	jsonReply(200, {
		data: {
			customer: {
				displayName: 'Anna Rossi',
				emailAddress: { emailAddress: 'anna@rossi.test' },
				companyContacts: { nodes }
			}
		}
	});
const company = (id: string, name: string, extra: object = {}) => ({
	company: { id, name, ...extra }
});

beforeEach(() => {
	vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('account', () => {
	it('sends the Account query with the bare token and the namespace', async () => {
		const { service, sent } = await setup([customer([])]);
		await service.account();
		expect(sent[0]).toMatchObject({ url: GRAPHQL, method: 'POST' });
		expect(sent[0]!.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'at-1' });
		const body = JSON.parse(sent[0]!.body!);
		expect(body.variables).toEqual({ ns: 'quilo' });
		expect(body.query).toMatch(/^query Account\(\$ns: String!\)/);
		for (const part of [
			'companyContacts(first: 20)',
			'key: "brand_logo"',
			'key: "brand_color"',
			'key: "brand_color_secondary"'
		]) {
			expect(body.query).toContain(part);
		}
	});

	it('builds companies once each, sorted in Italian order, with logo and checked colours', () => {
		const account = buildAccount({
			customer: {
				displayName: '',
				emailAddress: { emailAddress: 'a@b.c' },
				companyContacts: {
					nodes: [
						company('g/3', 'Zeta', {
							color: { value: ' #A0B1C2 ' },
							colorSecondary: { value: 'blue' }
						}),
						company('g/1', 'èlite', {
							logo: { reference: { image: { url: 'https://x/l.png', altText: null } } }
						}),
						{ company: null },
						company('g/3', 'Zeta again'),
						company('g/2', 'Alfa', { logo: { reference: { image: { url: '', altText: 'x' } } } })
					]
				}
			}
		});
		expect(account.name).toBe('a@b.c');
		expect(account.companies).toEqual([
			{ id: 'g/2', name: 'Alfa', logo: null, color: null, colorSecondary: null },
			{
				id: 'g/1',
				name: 'èlite',
				logo: { url: 'https://x/l.png', alt: 'èlite' },
				color: null,
				colorSecondary: null
			},
			{ id: 'g/3', name: 'Zeta', logo: null, color: '#a0b1c2', colorSecondary: null }
		]);
	});

	it('no session answers nothing without a request', async () => {
		const { service, sent } = await setup([], { signedIn: false });
		expect(await service.account()).toBeNull();
		expect(sent).toEqual([]);
	});

	it('a rejected token is renewed once and the query sent again', async () => {
		const { service, sent } = await setup([
			textReply(401, ''),
			jsonReply(200, { access_token: 'at-2', refresh_token: 'rt-2' }),
			customer([company('g/1', 'Uno')])
		]);
		expect((await service.account())?.companies.map((c) => c.name)).toEqual(['Uno']);
		expect(sent[2]!.headers.Authorization).toBe('at-2');
	});

	it('a second rejection after the renewal clears the tokens and answers nothing', async () => {
		const { service } = await setup([
			textReply(403, ''),
			jsonReply(200, { access_token: 'at-2' }),
			textReply(401, '')
		]);
		expect(await service.account()).toBeNull();
		expect(await service.hasSession()).toBe(false);
		expect(console.warn).toHaveBeenCalledWith(
			'Account lookup failed after refresh',
			expect.any(CustomerApiError)
		);
	});

	it.each([
		['401', textReply(401, ''), true],
		['403', textReply(403, ''), true],
		['500', textReply(500, ''), false],
		['a network failure', new Error('error sending request'), false],
		['GraphQL errors', jsonReply(200, { errors: [{ message: 'x' }] }), false]
	])(
		'after a renewal, a retry answering %s clears the tokens: %s',
		async (_name, retry, cleared) => {
			const { service } = await setup([
				textReply(401, ''),
				jsonReply(200, { access_token: 'at-2', refresh_token: 'rt-2' }),
				retry
			]);
			const lookup = service.account();
			if (cleared) expect(await lookup).toBeNull();
			else await expect(lookup).rejects.toBeDefined();
			expect(await service.hasSession()).toBe(!cleared);
		}
	);

	it.each([
		['server error', textReply(502, ''), 'http_error', 'Customer Account API returned 502'],
		[
			'GraphQL errors',
			jsonReply(200, { errors: [{ message: 'a' }, { message: 'b' }] }),
			'graphql_error',
			'a; b'
		]
	])('%s fails the lookup', async (_name, reply, code, message) => {
		const { service } = await setup([reply]);
		await expect(service.account()).rejects.toMatchObject({ code, message });
	});
});

describe('modules', () => {
	const list = () =>
		jsonReply(200, {
			companies: [
				{
					id: 'gid://shopify/Company/42',
					modules: [
						{ id: 'archivio', instance: 'a1', status: 'active' },
						{ id: 'quotes', instance: 'q1', status: 'paused' },
						{ id: 'mystery', instance: 'm1', status: 'active' }
					]
				}
			]
		});

	it('sends the acting, module and bearer headers and keeps only usable known modules', async () => {
		const { service, sent } = await setup([list()], { acting: { 'X-Quilo-As-Client': '42' } });
		const modules = await service.modules();
		expect([...modules!.keys()]).toEqual(['gid://shopify/Company/42']);
		expect(modules!.get('gid://shopify/Company/42')!.map((m) => m.id)).toEqual(['archivio']);
		expect(Object.keys(sent[0]!.headers)).toEqual([
			'X-Quilo-As-Client',
			'X-Quilo-Modules',
			'Authorization'
		]);
		expect(sent[0]!.url).toBe('https://api.test/app/modules');
	});

	it('a 401 renews and asks again with the new token', async () => {
		const { service, sent } = await setup([
			textReply(401, ''),
			jsonReply(200, { access_token: 'at-2' }),
			list()
		]);
		expect(await service.modules()).not.toBeNull();
		expect(sent[2]!.headers.Authorization).toBe('Bearer at-2');
	});

	it.each([
		['a server error', textReply(503, '')],
		['a network failure', new TypeError('offline')],
		['an unreadable answer', textReply(200, '<html>')]
	])('%s waits 2 s and asks once more with the same token', async (_name, first) => {
		const { service, sent, sleeps } = await setup([first, list()]);
		expect(await service.modules()).not.toBeNull();
		expect(sleeps).toEqual([2000]);
		expect(sent[1]!.headers.Authorization).toBe('Bearer at-1');
	});

	it('another client error fails at once; a failing second try fails the call', async () => {
		const a = await setup([textReply(403, '')]);
		await expect(a.service.modules()).rejects.toBeInstanceOf(QuiloApiError);
		const b = await setup([textReply(500, ''), textReply(500, '')]);
		await expect(b.service.modules()).rejects.toMatchObject({ status: 500 });
	});
});

describe('company choice and sign-out', () => {
	it('chooseCompany stores the id and none removes the key', async () => {
		const { service, files } = await setup([]);
		await service.chooseCompany('gid://shopify/Company/42');
		expect(await service.chosenCompany()).toBe('gid://shopify/Company/42');
		await service.chooseCompany(null);
		expect(JSON.parse(files.files.get('stores/account.json')!)).not.toHaveProperty('company');
	});

	it.each([
		['the token in the file', { write: 1 }, 'Sign-out could not clear the store'],
		['the keychain entry', { keychain: true }, 'The keychain entry could not be removed'],
		['the chosen company', { write: 2 }, 'Sign-out could not clear the store']
	])(
		'sign-out still runs every step when clearing %s fails',
		async (_name, failure: { write?: number; keychain?: boolean }, logged) => {
			const secret = new MemorySecret();
			const { service, replaced, files } = await setup([], { secret });
			await service.chooseCompany('c');
			expect(secret.value).not.toBeNull();
			files.writeCount = 0;
			if (failure.write) files.failWriteAt = [failure.write];
			if (failure.keychain) secret.available = false;

			await service.logout();

			const stored = JSON.parse(files.files.get('stores/account.json')!);
			if (failure.write !== 1) expect(stored).not.toHaveProperty('token');
			if (failure.write !== 2) expect(stored).not.toHaveProperty('company');
			secret.available = true;
			if (!failure.keychain) expect(secret.value).toBeNull();
			expect(console.warn).toHaveBeenCalledWith(logged, expect.any(Error));
			expect(console.warn).toHaveBeenCalledTimes(1);
			expect(replaced).toEqual(['/']);
			// Either way this page holds no session any more.
			expect(await service.hasSession()).toBe(false);
		}
	);

	it('logout clears tokens and company, then replaces the page with "/"', async () => {
		const { service, replaced, files } = await setup([]);
		await service.chooseCompany('c');
		await service.logout();
		expect(JSON.parse(files.files.get('stores/account.json')!)).toEqual({});
		expect(replaced).toEqual(['/']);
	});
});
