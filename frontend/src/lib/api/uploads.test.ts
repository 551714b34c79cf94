import { describe, expect, it, vi } from 'vitest';
import { jsonReply, scriptedHttp, textReply, type Reply } from '$lib/shell/testing';
import { createRequester } from './request';
import { PART_SIZE, partPlan, uploadInParts, type UploadRequest } from './uploads';

function setup(replies: Reply[]) {
	const { http, sent } = scriptedHttp(replies);
	const r = createRequester({
		http,
		tokens: { getAccessToken: async () => 't', forceRefresh: async () => 't' },
		apiBase: () => 'https://api.test/app',
		actingHeaders: () => ({})
	});
	const sleeps: number[] = [];
	const sleep = async (ms: number) => void sleeps.push(ms);
	return { deps: { apiRequest: r.apiRequest, sleep }, sent, sleeps };
}

function request(
	size: number,
	over: Partial<UploadRequest> = {}
): UploadRequest & { reads: number[] } {
	const reads: number[] = [];
	return {
		company: '7',
		instance: 'inst',
		block: 'files',
		folder: null,
		name: 'call.mp4',
		type: 'video/mp4',
		teamOnly: true,
		source: {
			size,
			read: async (offset, length) => {
				reads.push(offset);
				return new Uint8Array(Math.min(length, 4));
			}
		},
		reads,
		...over
	};
}

const opened = () => jsonReply(200, { id: 'u1', uploadId: 'up/1' });
const receipt = (n: number) => jsonReply(200, { etag: `e${n}` });

describe('part plan', () => {
	it.each([
		[25_000_000, [PART_SIZE, PART_SIZE, 4_028_480]],
		[PART_SIZE, [PART_SIZE]],
		[0, []]
	])('%i bytes', (size, lengths) => {
		expect(partPlan(size).map((p) => p.length)).toEqual(lengths);
	});
});

describe('uploadInParts', () => {
	it('opens, sends each part once, reports progress and completes with the receipts in order', async () => {
		const { deps, sent } = setup([
			opened(),
			receipt(1),
			receipt(2),
			receipt(3),
			jsonReply(200, { id: 'file-1' })
		]);
		const progress: number[] = [];
		const req = request(25_000_000);
		expect(await uploadInParts(deps, req, (f) => progress.push(f))).toEqual({ id: 'file-1' });
		expect(progress.map((p) => p.toFixed(3))).toEqual(['0.419', '0.839', '1.000']);
		expect(req.reads).toEqual([0, PART_SIZE, 2 * PART_SIZE]);
		expect(sent.map((s) => `${s.method} ${s.url.replace('https://api.test/app', '')}`)).toEqual([
			'POST /uploads/7/inst/files?name=call.mp4',
			'PUT /uploads/7/inst/files/u1/1?upload=up%2F1',
			'PUT /uploads/7/inst/files/u1/2?upload=up%2F1',
			'PUT /uploads/7/inst/files/u1/3?upload=up%2F1',
			'POST /uploads/7/inst/files/u1/complete'
		]);
		expect(sent[0]!.headers['X-File-Type']).toBe('video/mp4');
		expect(sent[1]!.headers['Content-Type']).toBe('application/octet-stream');
		expect(JSON.parse(sent[4]!.body!)).toEqual({
			uploadId: 'up/1',
			parts: [{ etag: 'e1' }, { etag: 'e2' }, { etag: 'e3' }],
			name: 'call.mp4',
			type: 'video/mp4',
			folder: null,
			teamOnly: true
		});
	});

	it('an empty file sends no part, reports nothing and completes with no parts', async () => {
		const { deps, sent } = setup([opened(), jsonReply(200, { id: 'f' })]);
		const progress = vi.fn();
		await uploadInParts(deps, request(0, { folder: 'dir 1' }), progress);
		expect(progress).not.toHaveBeenCalled();
		expect(sent[0]!.url).toContain('?name=call.mp4&folder=dir+1');
		expect(JSON.parse(sent[1]!.body!).parts).toEqual([]);
	});

	it('a part that fails twice is retried after 1 s and 2 s and the upload succeeds', async () => {
		const { deps, sleeps } = setup([
			opened(),
			textReply(500, ''),
			new TypeError('offline'),
			receipt(1),
			jsonReply(200, {})
		]);
		const req = request(10);
		await uploadInParts(deps, req);
		expect(sleeps).toEqual([1000, 2000]);
		expect(req.reads).toEqual([0]);
	});

	it('a part that fails three times drops the upload and fails with the third error', async () => {
		const { deps, sent } = setup([
			opened(),
			textReply(500, ''),
			textReply(502, ''),
			jsonReply(503, { error: { message: 'third' } }),
			textReply(200, '')
		]);
		await expect(uploadInParts(deps, request(10))).rejects.toMatchObject({
			status: 503,
			message: 'third'
		});
		expect(sent.at(-1)).toMatchObject({
			method: 'DELETE',
			url: 'https://api.test/app/uploads/7/inst/files/u1?upload=up%2F1'
		});
	});

	it('a failed completion drops the upload too', async () => {
		const { deps, sent } = setup([opened(), receipt(1), textReply(500, ''), textReply(500, '')]);
		await expect(uploadInParts(deps, request(10))).rejects.toMatchObject({ status: 500 });
		expect(sent.at(-1)!.method).toBe('DELETE');
	});

	it('a failed opening reaches the caller with nothing to drop', async () => {
		const { deps, sent } = setup([jsonReply(403, { error: { message: 'no' } })]);
		await expect(uploadInParts(deps, request(10))).rejects.toMatchObject({ status: 403 });
		expect(sent).toHaveLength(1);
	});
});
