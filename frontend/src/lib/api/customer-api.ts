// Customer operations on the product's API (paths below "/app"). Every value
// that comes from data is encoded as one path segment.
import type { Requester } from './request';
import { jsonBody, query, seg } from './request';

export interface FileLike {
	name: string;
	type: string;
	lastModified?: number;
	size?: number;
	arrayBuffer(): Promise<ArrayBuffer>;
}

const json = async <T = unknown>(response: Response): Promise<T> => (await response.json()) as T;
const bytes = async (response: Response): Promise<Uint8Array> =>
	new Uint8Array(await response.arrayBuffer());
const fileBody = async (file: FileLike) => ({
	headers: { 'Content-Type': file.type || 'application/octet-stream' },
	body: new Uint8Array(await file.arrayBuffer())
});

export type PrepareImage = (co: string, file: FileLike, skip?: boolean) => Promise<FileLike>;

export function createCustomerApi(r: Requester, prepareImage: PrepareImage) {
	const block = (co: string, inst: string, b: string) =>
		`/blocks/${seg(co)}/${seg(inst)}/${seg(b)}`;
	const item = (co: string, inst: string, b: string, it: string) =>
		`${block(co, inst, b)}/items/${seg(it)}`;

	return {
		// Reads that screens refresh take the refresher's signal.
		get: async (co: string, inst: string, b: string, signal?: AbortSignal) =>
			json(await r.apiRequest(block(co, inst, b), { signal })),
		create: async (co: string, inst: string, b: string, data: unknown, position?: unknown) =>
			json(
				await r.apiRequest(`${block(co, inst, b)}/items`, {
					method: 'POST',
					...jsonBody(position === undefined ? { data } : { data, position })
				})
			),
		update: async (co: string, inst: string, b: string, it: string, patch: unknown) =>
			json(await r.apiRequest(item(co, inst, b, it), { method: 'PATCH', ...jsonBody(patch) })),
		notify: async (co: string, inst: string, b: string, body?: unknown) =>
			json(
				await r.apiRequest(`${block(co, inst, b)}/notify`, {
					method: 'POST',
					...(body === undefined ? {} : jsonBody(body))
				})
			),
		automations: async (co: string, inst: string, b: string, signal?: AbortSignal) =>
			json(await r.apiRequest(`/automations/${seg(co)}/${seg(inst)}/${seg(b)}`, { signal })),
		remove: async (co: string, inst: string, b: string, it: string): Promise<void> => {
			await r.apiRequest(item(co, inst, b, it), { method: 'DELETE' });
		},
		attach: async (
			co: string,
			inst: string,
			b: string,
			it: string,
			name: string,
			data: Uint8Array,
			type = 'image/png'
		): Promise<void> => {
			await r.apiRequest(`${item(co, inst, b, it)}/attachments/${seg(name)}`, {
				method: 'PUT',
				headers: { 'Content-Type': type },
				body: data
			});
		},
		conventions: async (type: string) => json(await r.apiRequest(`/conventions/${seg(type)}`)),
		teamKey: async () => {
			try {
				return await json(await r.apiRequest('/team-key'));
			} catch (error) {
				if (error instanceof Error && error.message.includes('non ha ancora attivato')) return null;
				throw error;
			}
		},
		brandMarkdown: async (co: string, inst: string) =>
			bytes(await r.apiRequest(`/brand/${seg(co)}/${seg(inst)}/brand.md`)),
		comment: async (co: string, inst: string, b: string, it: string, text: string) =>
			json(
				await r.apiRequest(`${item(co, inst, b, it)}/comments`, {
					method: 'POST',
					...jsonBody({ text })
				})
			),
		upload: async (
			co: string,
			inst: string,
			b: string,
			file: FileLike,
			folder?: string | null,
			teamOnly?: boolean,
			original?: boolean
		) =>
			json(
				await r.apiRequest(
					`${block(co, inst, b)}/files${query({ name: file.name, folder, team_only: teamOnly && 1, original: original && 1 })}`,
					{ method: 'PUT', ...(await fileBody(file)) }
				)
			),
		replace: async (
			co: string,
			inst: string,
			b: string,
			it: string,
			file: FileLike,
			keepVersion?: boolean,
			original?: boolean
		) =>
			json(
				await r.apiRequest(
					`${item(co, inst, b, it)}/file${query({ name: file.name, keep_version: keepVersion && 1, original: original && 1 })}`,
					{ method: 'PUT', ...(await fileBody(file)) }
				)
			),
		uploadAnswerFile: async (co: string, inst: string, b: string, it: string, file: FileLike) => {
			const prepared = await prepareImage(co, file);
			return json(
				await r.apiRequest(
					`${item(co, inst, b, it)}/answer-files${query({ name: prepared.name })}`,
					{
						method: 'PUT',
						...(await fileBody(prepared))
					}
				)
			);
		},
		imageSettings: async (co: string) =>
			json<{ enabled: boolean; maxSide: number; quality: number }>(
				await r.apiRequest(`/companies/${seg(co)}/image-settings`)
			),
		setImageSettings: async (co: string, settings: unknown) =>
			json(
				await r.apiRequest(`/companies/${seg(co)}/image-settings`, {
					method: 'PUT',
					...jsonBody(settings)
				})
			),
		noticePrefs: async () => json(await r.apiRequest('/notices/prefs')),
		setNoticePrefs: async (emails: unknown) =>
			json(await r.apiRequest('/notices/prefs', { method: 'PUT', ...jsonBody({ emails }) })),
		setWeeklyDigest: async (weekly: boolean) =>
			json(await r.apiRequest('/notices/prefs', { method: 'PUT', ...jsonBody({ weekly }) })),
		download: async (co: string, inst: string, b: string, it: string, version?: string | number) =>
			bytes(await r.apiRequest(`${item(co, inst, b, it)}/file${query({ v: version })}`)),
		attachmentBytes: async (co: string, inst: string, b: string, it: string, name: string) =>
			bytes(await r.apiRequest(`${item(co, inst, b, it)}/attachments/${seg(name)}`)),
		attachmentUrl: async (co: string, inst: string, b: string, it: string, name: string) => {
			const response = await r.apiRequest(`${item(co, inst, b, it)}/attachments/${seg(name)}`);
			return URL.createObjectURL(await response.blob());
		}
	};
}

export type CustomerApi = ReturnType<typeof createCustomerApi>;
