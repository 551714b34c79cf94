// Build settings the front end needs, from the application context that the
// build generates out of app-context/ (release or test settings).
import { appContext } from '$lib/app-context.generated';

export interface Settings {
	/** Origin of the product's API server. */
	apiOrigin: string;
	/** Origin of the account host (authorize and token endpoints). */
	accountOrigin: string;
	/** Customer-account GraphQL endpoint, a full URL. */
	graphqlEndpoint: string;
	clientId: string;
	shopId: string;
	metafieldNamespace: string;
	supportEmail: string;
	/** The Claude web application, whose connector page the home card opens. */
	claudeWebUrl: string;
	/** Telegram's short-link address; a bot's public link is this, "/" and its user name. */
	telegramLinkUrl: string;
	/** WhatsApp Manager at Meta's business site; the account's WABA id goes in its query. */
	waManagerUrl: string;
	/** The online booking service the agent's calendar tools use, by name. */
	bookingServiceName: string;
	appStoreUrl: string;
	playStoreUrl: string;
}

const trimSlash = (url: string): string => url.replace(/\/+$/, '');

/**
 * A server address moved to where a browser test's stand-in listens: only in a
 * build made for those tests, only with the fake shell, which carries the map
 * from the settings' origins to the stand-in's.
 */
export function movedOrigin(url: string, origins: Record<string, string>): string {
	for (const [from, to] of Object.entries(origins)) {
		const base = trimSlash(from);
		if (url === base || url.startsWith(`${base}/`)) return trimSlash(to) + url.slice(base.length);
	}
	return url;
}

const runtimeOrigins = (): Record<string, string> =>
	(appContext.runtimeOrigins as boolean) ? (globalThis.window?.__QUILO_FAKE__?.origins ?? {}) : {};

const origins = runtimeOrigins();

export const settings: Settings = {
	apiOrigin: movedOrigin(trimSlash(appContext.apiUrl), origins),
	accountOrigin: movedOrigin(trimSlash(appContext.accountUrl), origins),
	graphqlEndpoint: movedOrigin(appContext.graphqlEndpoint, origins),
	clientId: appContext.clientId,
	shopId: appContext.shopId,
	metafieldNamespace: appContext.metafieldNamespace,
	supportEmail: appContext.supportEmail,
	claudeWebUrl: trimSlash(appContext.claudeWebUrl),
	telegramLinkUrl: trimSlash(appContext.telegramLinkUrl),
	waManagerUrl: appContext.waManagerUrl,
	bookingServiceName: appContext.bookingServiceName,
	appStoreUrl: appContext.appStoreUrl,
	playStoreUrl: appContext.playStoreUrl
};

/** The address Claude connects to for this product's tools. */
export const connectorUrl = (): string => `${settings.apiOrigin}/client-mcp`;
/** Claude's page where custom connectors are added. */
export const claudeConnectorsPage = (): string =>
	`${settings.claudeWebUrl}/new#customize/connectors`;

/** Every API path is appended to this. */
export const apiBase = (): string => `${settings.apiOrigin}/app`;
export const callbackScheme = (): string => `shop.${settings.shopId}.app`;
export const redirectUri = (): string => `${callbackScheme()}://callback`;
