// Sends a large file to a files block in parts of 10 MiB, holding one part in
// memory at a time; a failure after the opening drops the upload on the server.
import { delay } from '$lib/account/http';
import type { Requester } from './request';
import { jsonBody, query, seg } from './request';

export const PART_SIZE = 10_485_760;
const PAUSES_MS = [1000, 2000];

export interface UploadSource {
	size: number;
	read(offset: number, length: number): Promise<Uint8Array>;
}

export interface UploadRequest {
	company: string;
	instance: string;
	block: string;
	folder: string | null;
	name: string;
	type: string;
	teamOnly: boolean;
	source: UploadSource;
}

export interface UploadDeps {
	apiRequest: Requester['apiRequest'];
	sleep?: (ms: number) => Promise<void>;
}

/** Offsets and lengths of the parts; none for an empty file. */
export function partPlan(size: number): Array<{ number: number; offset: number; length: number }> {
	const parts = [];
	for (let offset = 0, number = 1; offset < size; offset += PART_SIZE, number++) {
		parts.push({ number, offset, length: Math.min(PART_SIZE, size - offset) });
	}
	return parts;
}

export async function uploadInParts(
	deps: UploadDeps,
	request: UploadRequest,
	onProgress: (fraction: number) => void = () => undefined
): Promise<unknown> {
	const sleep = deps.sleep ?? delay;
	const base = `/uploads/${seg(request.company)}/${seg(request.instance)}/${seg(request.block)}`;
	const opened = (await (
		await deps.apiRequest(`${base}${query({ name: request.name, folder: request.folder })}`, {
			method: 'POST',
			headers: { 'X-File-Type': request.type }
		})
	).json()) as { id: string; uploadId: string };
	const session = `${base}/${seg(opened.id)}`;
	const uploadQuery = query({ upload: opened.uploadId });

	try {
		const receipts: unknown[] = [];
		for (const part of partPlan(request.source.size)) {
			const bytes = await request.source.read(part.offset, part.length);
			let receipt: unknown;
			for (let attempt = 0; ; attempt++) {
				try {
					const response = await deps.apiRequest(`${session}/${part.number}${uploadQuery}`, {
						method: 'PUT',
						headers: { 'Content-Type': 'application/octet-stream' },
						body: bytes
					});
					receipt = await response.json();
					break;
				} catch (error) {
					const pause = PAUSES_MS[attempt];
					if (pause === undefined) throw error;
					await sleep(pause);
				}
			}
			receipts.push(receipt);
			onProgress((part.offset + part.length) / request.source.size);
		}
		const done = await deps.apiRequest(`${session}/complete`, {
			method: 'POST',
			...jsonBody({
				uploadId: opened.uploadId,
				parts: receipts,
				name: request.name,
				type: request.type,
				folder: request.folder,
				teamOnly: request.teamOnly
			})
		});
		return await done.json();
	} catch (error) {
		await deps.apiRequest(`${session}${uploadQuery}`, { method: 'DELETE' }).catch(() => undefined);
		throw error;
	}
}
