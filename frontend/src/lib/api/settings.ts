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
}

const trimSlash = (url: string): string => url.replace(/\/+$/, '');

export const settings: Settings = {
	apiOrigin: trimSlash(appContext.apiUrl),
	accountOrigin: trimSlash(appContext.accountUrl),
	graphqlEndpoint: appContext.graphqlEndpoint,
	clientId: appContext.clientId,
	shopId: appContext.shopId,
	metafieldNamespace: appContext.metafieldNamespace,
	supportEmail: appContext.supportEmail
};

/** Every API path is appended to this. */
export const apiBase = (): string => `${settings.apiOrigin}/app`;
export const callbackScheme = (): string => `shop.${settings.shopId}.app`;
export const redirectUri = (): string => `${callbackScheme()}://callback`;
