import { describe, expect, it, vi } from 'vitest';
import { jsonReply, scriptedHttp, textReply, type Reply } from '$lib/shell/testing';
import { createAdminApi } from './admin-api';
import { createCustomerApi, type FileLike } from './customer-api';
import { AdminApiError, isConflict, QuiloApiError } from './errors';
import { rebaseEdits } from './helpers';
import { createRequester, mergeHeaders } from './request';

const MODULES =
	'site_builder,site_feedback,whatsapp,telegram,quotes,mcp,archivio,progetto,manutenzione,conformita,analisi,automazioni,onboarding,bandi,contenuti,fatture,brand';

function setup(
	replies: Reply[],
	opts: { token?: string | null; renewed?: string | null; acting?: Record<string, string> } = {}
) {
	const { http, sent } = scriptedHttp(replies);
	const tokens = {
		getAccessToken: vi.fn(async () => (opts.token === undefined ? 'tok-1' : opts.token)),
		forceRefresh: vi.fn(async () => (opts.renewed === undefined ? 'tok-2' : opts.renewed))
	};
	const r = createRequester({
		http,
		tokens,
		apiBase: () => 'https://api.test/app',
		actingHeaders: () => opts.acting ?? {}
	});
	const prepare = async (_co: string, file: FileLike) => file;
	return { r, sent, tokens, customer: createCustomerApi(r, prepare), admin: createAdminApi(r) };
}

describe('headers', () => {
	it('merges caller, acting, module and bearer headers in that order, later ones replacing', async () => {
		const { r, sent } = setup([jsonReply(200, {})], { acting: { 'X-Quilo-As-Client': '42' } });
		await r.apiRequest('/x', {
			method: 'POST',
			headers: {
				'content-type': 'text/plain',
				authorization: 'Bearer stolen',
				'x-quilo-modules': 'mine'
			},
			body: 'hi'
		});
		expect(Object.entries(sent[0]!.headers)).toEqual([
			['content-type', 'text/plain'],
			['X-Quilo-As-Client', '42'],
			['X-Quilo-Modules', MODULES],
			['Authorization', 'Bearer tok-1']
		]);
		expect(sent[0]).toMatchObject({ url: 'https://api.test/app/x', method: 'POST', body: 'hi' });
	});

	it('sends the acting header only on customer requests', async () => {
		const { r, sent } = setup([jsonReply(200, {}), jsonReply(200, {})], {
			acting: { 'X-Quilo-As-Client': '42' }
		});
		await r.apiRequest('/a');
		await r.adminRequest('/b');
		expect(sent[0]!.headers['X-Quilo-As-Client']).toBe('42');
		expect(sent[1]!.headers).not.toHaveProperty('X-Quilo-As-Client');
	});

	it('mergeHeaders compares names without case', () => {
		expect(mergeHeaders({ A: '1', b: '2' }, [['a', '3']])).toEqual({ b: '2', a: '3' });
	});
});

describe('renewal', () => {
	it('with no session rejects with 401 before anything is sent', async () => {
		const { r, sent } = setup([], { token: null });
		await expect(r.apiRequest('/me')).rejects.toMatchObject({
			name: 'QuiloApiError',
			status: 401,
			message: 'quilo-api answered 401'
		});
		await expect(r.adminRequest('/me')).rejects.toBeInstanceOf(QuiloApiError);
		expect(sent).toEqual([]);
	});

	it('a 401 renews once and resends the same request with the new token', async () => {
		const { r, sent, tokens } = setup([textReply(401, ''), jsonReply(200, { ok: 1 })]);
		const response = await r.apiRequest('/blocks', {
			method: 'PUT',
			headers: { 'X-Extra': '1' },
			body: 'b'
		});
		expect(await response.json()).toEqual({ ok: 1 });
		expect(tokens.forceRefresh).toHaveBeenCalledTimes(1);
		expect(sent).toHaveLength(2);
		expect({ ...sent[1]!.headers, Authorization: '' }).toEqual({
			...sent[0]!.headers,
			Authorization: ''
		});
		expect(sent[1]!.headers.Authorization).toBe('Bearer tok-2');
	});

	it('a failed renewal after a 401 is a 401 QuiloApiError', async () => {
		const { r, sent } = setup([textReply(401, '')], { renewed: null });
		await expect(r.apiRequest('/x')).rejects.toBeInstanceOf(QuiloApiError);
		expect(sent).toHaveLength(1);
	});

	it('a second 401 after a renewal is an ordinary failure', async () => {
		const { r } = setup([textReply(401, ''), textReply(401, '')]);
		await expect(r.apiRequest('/x')).rejects.toMatchObject({
			status: 401,
			message: 'quilo-api 401'
		});
	});
});

describe('error shapes', () => {
	it.each([
		[
			'JSON message',
			() => jsonReply(422, { error: { message: 'Nome già usato' } }),
			422,
			'Nome già usato'
		],
		['HTML body', () => textReply(500, '<html>oops</html>'), 500, 'quilo-api 500'],
		['JSON without message', () => jsonReply(404, { error: 'nope' }), 404, 'quilo-api 404']
	])('%s', async (_name, reply, status, message) => {
		const customer = setup([reply()]);
		await expect(customer.r.apiRequest('/x')).rejects.toMatchObject({ status, message });
		const admin = setup([reply()]);
		const error = await admin.r.adminRequest('/x').catch((e: unknown) => e);
		expect(error).toBeInstanceOf(AdminApiError);
		expect(error).toMatchObject({ name: 'AdminApiError', status, message });
	});

	it('a 409 on update is a conflict', async () => {
		const { customer } = setup([jsonReply(409, { error: { message: 'changed' } })]);
		const error = await customer.update('1', 'i', 'b', 'it', { x: 1 }).catch((e: unknown) => e);
		expect(isConflict(error)).toBe(true);
	});

	it('a network failure reaches the caller unchanged', async () => {
		const failure = new TypeError('Failed to fetch');
		const { r } = setup([failure]);
		await expect(r.apiRequest('/x')).rejects.toBe(failure);
	});
});

describe('paths and queries', () => {
	it.each([
		[
			'a file name with a slash',
			'a/b.png',
			'/app/blocks/7/inst/files/items/it1/attachments/a%2Fb.png'
		],
		['a name with ? # %', 'x?y#z%', '/app/blocks/7/inst/files/items/it1/attachments/x%3Fy%23z%25'],
		['a plain name', 'logo.png', '/app/blocks/7/inst/files/items/it1/attachments/logo.png']
	])('encodes %s as one segment', async (_name, file, path) => {
		const { customer, sent } = setup([new Response(new Uint8Array([1]))]);
		await customer.attachmentBytes('7', 'inst', 'files', 'it1', file);
		expect(new URL(sent[0]!.url).pathname).toBe(path);
	});

	it('encodes staff ids too', async () => {
		const { admin, sent } = setup([textReply(204, ''), textReply(204, '')]);
		await admin.removeContact('9', '../../admin');
		await admin.revokeLiveKey('k/1');
		expect(sent.map((s) => s.url)).toEqual([
			'https://api.test/app/admin/companies/9/contacts/..%2F..%2Fadmin',
			'https://api.test/app/admin/live-keys/k%2F1'
		]);
	});

	it('upload without a type sends octet-stream and only the name when no folder is given', async () => {
		const { customer, sent } = setup([jsonReply(200, { id: 'f1' })]);
		const file = { name: 'a b.bin', type: '', arrayBuffer: async () => new ArrayBuffer(2) };
		await customer.upload('7', 'inst', 'files', file);
		expect(sent[0]!.url).toBe('https://api.test/app/blocks/7/inst/files/files?name=a+b.bin');
		expect(sent[0]!.headers['Content-Type']).toBe('application/octet-stream');
	});

	it('upload with folder and flags sends them all', async () => {
		const { customer, sent } = setup([jsonReply(200, {})]);
		const file = {
			name: 'r.pdf',
			type: 'application/pdf',
			arrayBuffer: async () => new ArrayBuffer(1)
		};
		await customer.upload('7', 'inst', 'files', file, 'fold', true, true);
		expect(new URL(sent[0]!.url).search).toBe('?name=r.pdf&folder=fold&team_only=1&original=1');
	});

	it('create leaves out a missing position; JSON bodies carry their type', async () => {
		const { customer, sent } = setup([jsonReply(200, {})]);
		await customer.create('7', 'i', 'b', { t: 1 });
		expect(sent[0]).toMatchObject({ method: 'POST', body: '{"data":{"t":1}}' });
		expect(sent[0]!.headers['Content-Type']).toBe('application/json');
	});
});

describe('answers', () => {
	it('teamKey answers null when no key exists yet', async () => {
		const { customer } = setup([
			jsonReply(404, { error: { message: 'Il team non ha ancora attivato la chiave' } })
		]);
		expect(await customer.teamKey()).toBeNull();
	});

	it('teamKeys answers an empty list for 404 and passes other errors on', async () => {
		const { admin } = setup([textReply(404, ''), textReply(500, '')]);
		expect(await admin.teamKeys()).toEqual([]);
		await expect(admin.teamKeys()).rejects.toMatchObject({ status: 500 });
	});

	it('addContact answers null without notify and the onboarding otherwise', async () => {
		const { admin } = setup([
			jsonReply(200, { onboarding: { x: 1 } }),
			jsonReply(200, { onboarding: { x: 1 } }),
			textReply(204, '')
		]);
		expect(await admin.addContact('1', 'a@b.c')).toBeNull();
		expect(await admin.addContact('1', 'a@b.c', true)).toEqual({ x: 1 });
		expect(await admin.addContact('1', 'a@b.c', true)).toBeNull();
	});

	it('waiting fills absent lists', async () => {
		const { admin } = setup([jsonReply(200, { threads: [1] })]);
		expect(await admin.waiting()).toEqual({ threads: [1], items: [] });
	});
});

describe('rebaseEdits', () => {
	it.each([
		['untouched field takes the fresh value', { a: 1 }, { a: 1 }, { a: 2 }, undefined, { a: 2 }],
		['changed field keeps the user value', { a: 5 }, { a: 1 }, { a: 2 }, undefined, { a: 5 }],
		[
			'objects compare by JSON text',
			{ o: { x: 1 } },
			{ o: { x: 1 } },
			{ o: { x: 9 } },
			undefined,
			{ o: { x: 9 } }
		],
		['matches the second earlier record', { a: 0 }, { a: 1 }, { a: 2 }, { a: 0 }, { a: 2 }],
		['second record without the field does not count', { a: 0 }, { a: 1 }, { a: 2 }, {}, { a: 0 }]
	])('%s', (_name, form, base, fresh, earlier, want) => {
		expect(rebaseEdits(form, base, fresh, earlier)).toEqual(want);
	});
});
