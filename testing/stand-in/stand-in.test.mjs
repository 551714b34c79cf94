// Checks that the stand-in behaves like the servers it replaces where the
// front end relies on it: PKCE codes, rotating refresh tokens, the Account
// query, the module list and injected failures.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import { after, before, beforeEach, describe, it } from 'node:test';
import { start } from './server.mjs';

const WebSocket = createRequire(import.meta.url)('ws');

let running;
let base;
before(async () => {
	running = await start({ port: 0 });
	base = `http://127.0.0.1:${running.ports[0]}`;
});
after(() => running.close());
beforeEach(() => running.state.reset());

const form = (fields) => ({
	method: 'POST',
	headers: { 'content-type': 'application/x-www-form-urlencoded' },
	body: new URLSearchParams(fields).toString()
});

async function signIn(email = 'anna@rossi.test') {
	const verifier = randomBytes(32).toString('base64url');
	const challenge = createHash('sha256').update(verifier).digest('base64url');
	const authorize = new URL(`${base}/authentication/oauth/authorize`);
	for (const [k, v] of Object.entries({
		scope: 'openid email customer-account-api:full',
		client_id: 'c1',
		response_type: 'code',
		redirect_uri: 'shop.1.app://callback',
		state: 's1',
		nonce: 'n1',
		code_challenge: challenge,
		code_challenge_method: 'S256'
	}))
		authorize.searchParams.set(k, v);
	assert.equal((await fetch(authorize)).status, 200);
	const minted = await (
		await fetch(`${base}/__test/code`, { method: 'POST', body: JSON.stringify({ email }) })
	).json();
	assert.match(minted.callbackUrl, /^shop\.1\.app:\/\/callback\?code=.+&state=s1$/);
	const exchange = (v) =>
		fetch(
			`${base}/authentication/oauth/token`,
			form({
				grant_type: 'authorization_code',
				client_id: 'c1',
				redirect_uri: 'shop.1.app://callback',
				code: minted.code,
				code_verifier: v
			})
		);
	return { exchange, verifier };
}

describe('account host', () => {
	it('exchanges a code once, only with the right verifier, and puts the nonce in the id token', async () => {
		const { exchange, verifier } = await signIn();
		const tokens = await (await exchange(verifier)).json();
		assert.ok(tokens.access_token && tokens.refresh_token);
		const claims = JSON.parse(Buffer.from(tokens.id_token.split('.')[1], 'base64url').toString());
		assert.equal(claims.nonce, 'n1');
		const again = await exchange(verifier);
		assert.equal(again.status, 400);
		assert.equal((await again.json()).error, 'invalid_grant');
	});

	it('refuses a wrong verifier', async () => {
		const { exchange } = await signIn();
		assert.equal((await (await exchange('wrong')).json()).error, 'invalid_grant');
	});

	it('rotates refresh tokens and refuses a spent one', async () => {
		const first = await (
			await fetch(`${base}/__test/session`, { method: 'POST', body: '{}' })
		).json();
		const refresh = (rt) =>
			fetch(
				`${base}/authentication/oauth/token`,
				form({ grant_type: 'refresh_token', client_id: 'c1', refresh_token: rt })
			);
		const second = await (await refresh(first.refresh_token)).json();
		assert.notEqual(second.refresh_token, first.refresh_token);
		const spent = await refresh(first.refresh_token);
		assert.equal(spent.status, 400);
		assert.equal((await spent.json()).error, 'invalid_grant');
	});

	it('answers an unknown grant with unsupported_grant_type', async () => {
		const r = await fetch(`${base}/authentication/oauth/token`, form({ grant_type: 'password' }));
		assert.equal((await r.json()).error, 'unsupported_grant_type');
	});
});

describe('customer query and product API', () => {
	it('answers the Account query for the bare token and 401 without one', async () => {
		const { access_token } = await (
			await fetch(`${base}/__test/session`, { method: 'POST', body: '{}' })
		).json();
		const query = (auth) =>
			fetch(`${base}/account/customer/api/2026-10/graphql`, {
				method: 'POST',
				headers: { 'Content-Type': 'application/json', ...(auth ? { Authorization: auth } : {}) },
				body: JSON.stringify({
					query: 'query Account($ns: String!) { customer { displayName } }',
					variables: { ns: 'quilo' }
				})
			});
		assert.equal((await query(null)).status, 401);
		const body = await (await query(access_token)).json();
		assert.equal(body.data.customer.displayName, 'Anna Rossi');
		assert.equal(body.data.customer.companyContacts.nodes[0].company.name, 'Rossi Arredamenti');
	});

	it('lists modules for the bearer and says who is staff', async () => {
		const team = await (
			await fetch(`${base}/__test/session`, {
				method: 'POST',
				body: JSON.stringify({ email: 'team@quilo.test' })
			})
		).json();
		const me = await (
			await fetch(`${base}/app/me`, { headers: { Authorization: `Bearer ${team.access_token}` } })
		).json();
		assert.equal(me.isAdmin, true);
		const acting = await (
			await fetch(`${base}/app/modules`, {
				headers: { Authorization: `Bearer ${team.access_token}`, 'X-Quilo-As-Client': '42' }
			})
		).json();
		assert.equal(acting.companies[0].id, 'gid://shopify/Company/42');
	});

	it('expired tokens get 401', async () => {
		const { access_token } = await (
			await fetch(`${base}/__test/session`, { method: 'POST', body: '{}' })
		).json();
		await fetch(`${base}/__test/expire`, { method: 'POST' });
		assert.equal(
			(await fetch(`${base}/app/me`, { headers: { Authorization: `Bearer ${access_token}` } }))
				.status,
			401
		);
	});
});

describe('messaging agent', () => {
	async function bearer(email) {
		const { access_token } = await (
			await fetch(`${base}/__test/session`, { method: 'POST', body: JSON.stringify({ email }) })
		).json();
		return (path, method = 'GET', body) =>
			fetch(`${base}/app${path}`, {
				method,
				headers: {
					Authorization: `Bearer ${access_token}`,
					...(body === undefined ? {} : { 'Content-Type': 'application/json' })
				},
				body: body === undefined ? undefined : JSON.stringify(body)
			});
	}

	it('merges settings, keeps the tool switches in step and stores keys as a hint only', async () => {
		const staff = await bearer('team@quilo.test');
		const patch = await staff('/admin/wa/42/wa-1', 'PATCH', {
			settings: { tools: { slot_liberi: true } }
		});
		assert.equal(patch.status, 204);
		const view = await (await staff('/admin/wa/42/wa-1')).json();
		assert.equal(view.number.settings.model, 'standard', 'other settings kept');
		assert.deepEqual(view.number.tools.on, { slot_liberi: true });
		assert.equal((await staff('/admin/wa/42/wa-1/anthropic', 'PUT', { key: 'nope' })).status, 400);
		await staff('/admin/wa/42/wa-1/anthropic', 'PUT', { key: 'sk-ant-abcdefgh1234' });
		const stored = JSON.stringify(running.state.agent.agents.get('42/wa-1'));
		assert.ok(!stored.includes('sk-ant-abcdefgh1234'), 'the key itself is never kept');
		assert.deepEqual((await (await staff('/admin/wa/42/wa-1')).json()).number.anthropic, {
			hasKey: true,
			hint: '1234'
		});
	});

	it('answers the test chat from the draft or the published version, and errors on demand', async () => {
		const staff = await bearer('team@quilo.test');
		const ask = async (content, draft) =>
			(
				await staff('/admin/wa/42/wa-1/worker/test', 'POST', {
					messages: [{ role: 'user', content }],
					...(draft ? { draft } : {})
				})
			).json();
		assert.equal((await ask('ciao', true)).kb, 'draft');
		assert.match((await ask('ciao')).reply, /versione 2/);
		assert.deepEqual((await ask('un errore')).error, { message: 'Il modello non ha risposto' });
	});

	it('keeps the staff paths from customers and serves the receipt as a PNG', async () => {
		const anna = await bearer('anna@rossi.test');
		assert.equal((await anna('/admin/wa/42/tg-1/tg/mcp')).status, 403);
		const receipt = await anna('/wa/42/tg-1/tg/expenses/ex1/receipt');
		assert.equal(receipt.headers.get('content-type'), 'image/png');
		const bytes = new Uint8Array(await receipt.arrayBuffer());
		assert.deepEqual([...bytes.slice(1, 4)], [0x50, 0x4e, 0x47]);
		assert.equal((await anna('/wa/42/tg-1/tg/expenses/ex2/receipt')).status, 404);
	});
});

describe('quotes', () => {
	const session = async (email) =>
		(
			await (
				await fetch(`${base}/__test/session`, { method: 'POST', body: JSON.stringify({ email }) })
			).json()
		).access_token;
	const call = async (token, method, path, body) =>
		fetch(`${base}/app/quotes/42/qu-1${path}`, {
			method,
			headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
			...(body === undefined ? {} : { body: JSON.stringify(body) })
		});

	it("lists with a search, a status and paging; the figures are the whole activation's", async () => {
		const token = await session('anna@rossi.test');
		const all = await (await call(token, 'GET', '/list?sort=recent&limit=50&offset=90')).json();
		assert.equal(all.quotes.length, 10);
		assert.equal(all.total, 100);
		assert.deepEqual(
			Object.values(all.stats.byStatus).map((s) => s.n),
			[25, 25, 25, 25]
		);
		const sent = await (
			await call(token, 'GET', `/list?q=${encodeURIComponent('Miramare')}&status=sent&limit=50`)
		).json();
		assert.ok(
			sent.quotes.every((q) => q.status === 'sent' && q.customer.company === 'Hotel Miramare')
		);
		assert.equal(sent.stats.count, 100);
		assert.equal((await call(token, 'GET', '/list?sort=sideways')).status, 400);
	});

	it('numbers new quotes per year and never reuses a deleted number', async () => {
		const token = await session('anna@rossi.test');
		const a = await (await call(token, 'POST', '', {})).json();
		assert.equal((await call(token, 'DELETE', `/${a.id}`)).status, 204);
		const b = await (
			await call(token, 'POST', '', { lines: [{ qty: 2, price: 10, discount: 0, vat: 22 }] })
		).json();
		assert.equal(b.number, a.number + 1);
		assert.equal(b.year, new Date().getUTCFullYear());
		assert.equal(b.totalCents, 2440);
	});

	it('answers a PDF and records the brand; Easyfatt is for the team only', async () => {
		const token = await session('anna@rossi.test');
		const pdf = await call(token, 'GET', '/q-001/pdf?brand=%23a0522d');
		assert.equal(pdf.headers.get('content-type'), 'application/pdf');
		const bytes = Buffer.from(await pdf.arrayBuffer());
		assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
		assert.match(bytes.toString('latin1'), /startxref\n\d+\n%%EOF\n$/);
		assert.deepEqual(running.state.quotes['42/qu-1'].pdfs, [{ id: 'q-001', brand: '#a0522d' }]);
		assert.equal((await call(token, 'GET', '/easyfatt')).status, 403);
		const team = await session('team@quilo.test');
		assert.equal((await (await call(team, 'GET', '/easyfatt')).json()).link, null);
		const made = await (await call(team, 'POST', '/easyfatt')).json();
		assert.equal(made.link.login, 'ef-42-1');
	});
});

describe('call sockets', () => {
	// The app's pages and the call window hosted in a browser connect with
	// their own Origin; a client outside a browser sends none.
	const origins = [
		['the browser-hosted call window', 'https://call.quilo.invalid'],
		["the app's own pages", 'quilo://localhost'],
		['no Origin', null]
	];
	for (const [who, origin] of origins)
		it(`accepts a ticket's socket from ${who}`, async () => {
			const { access_token } = await (
				await fetch(`${base}/__test/session`, { method: 'POST', body: '{}' })
			).json();
			const { ticket } = await (
				await fetch(`${base}/app/calls/phone`, {
					method: 'POST',
					headers: { Authorization: `Bearer ${access_token}` }
				})
			).json();
			const socket = new WebSocket(
				`${base.replace('http', 'ws')}/app/calls/ws?t=${ticket}`,
				origin ? { origin } : {}
			);
			const opened = await new Promise((resolve) => {
				socket.once('open', () => resolve(true));
				socket.once('error', () => resolve(false));
			});
			socket.close();
			assert.equal(opened, true);
		});
});

describe('control', () => {
	it('injects a failure a given number of times and records requests', async () => {
		await fetch(`${base}/__test/fail`, {
			method: 'POST',
			body: JSON.stringify({ path: '/app/me', status: 503, times: 1 })
		});
		assert.equal((await fetch(`${base}/app/me`)).status, 503);
		assert.equal((await fetch(`${base}/app/me`)).status, 401);
		const recorded = await (await fetch(`${base}/__test/requests`)).json();
		assert.deepEqual(
			recorded.map((r) => r.path),
			['/app/me', '/app/me']
		);
	});

	it('a network failure drops the connection', async () => {
		await fetch(`${base}/__test/fail`, {
			method: 'POST',
			body: JSON.stringify({ path: '/authentication/*', network: true })
		});
		await assert.rejects(fetch(`${base}/authentication/oauth/token`, { method: 'POST' }));
	});
});

describe('ports', () => {
	it('run as a program with port 0, it reports the port the system gave it', async () => {
		const { spawn } = await import('node:child_process');
		const child = spawn(process.execPath, [
			new URL('./server.mjs', import.meta.url).pathname,
			'--port',
			'0'
		]);
		try {
			const line = await new Promise((resolve, reject) => {
				let out = '';
				child.stdout.on('data', (chunk) => {
					out += chunk;
					if (out.includes('\n')) resolve(out.split('\n')[0]);
				});
				child.once('exit', (code) => reject(new Error(`stand-in exited with ${code}`)));
			});
			const match = /^stand-in ready (\d+)$/.exec(line);
			assert.ok(match, line);
			assert.notEqual(Number(match[1]), 0);
			const r = await fetch(`http://127.0.0.1:${match[1]}/app/me`);
			assert.equal(r.status, 401);
		} finally {
			child.kill('SIGTERM');
		}
	});

	it('two stand-ins started at once get ports of their own', async () => {
		const [a, b] = await Promise.all([start({ port: 0 }), start({ port: 0 })]);
		try {
			assert.notEqual(a.ports[0], b.ports[0]);
			await fetch(`http://127.0.0.1:${a.ports[0]}/app/me`);
			assert.equal(a.state.requests.length, 1);
			assert.equal(b.state.requests.length, 0);
		} finally {
			await Promise.all([a.close(), b.close()]);
		}
	});
});
